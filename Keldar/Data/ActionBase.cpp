#include "Keldar/Data/ActionBase.h"

std::ostream& operator<<(std::ostream& out, const ActionBase& action)
{
    return out << action.name();
}
