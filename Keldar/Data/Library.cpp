#include "Keldar/Data/Library.h"

Library::Library(JsonObject object) : JsonBackedModelObject(object) {}

Library::~Library() = default;

std::int64_t Library::getId() const
{
    return getInt64_t("id");
}
