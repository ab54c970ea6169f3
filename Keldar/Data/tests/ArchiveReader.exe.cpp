// Reads an archived identity and touches NodeID only through what the
// archive code itself needs; exits 0 when the identity reads back.
#include "Keldar/Data/NodeID.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <iostream>
#include <sstream>

int main()
{
    std::istringstream text("22 serialization::archive 18 0 1 1 45 "
                            "NodeIDConcreteType<NodeIDTypes::Library_type> 1 0\n0 0 0 42\n");
    try {
        boost::archive::text_iarchive archive(text);
        NodeIDPtr id;
        archive >> id;
        if (id && id->getValue() == 42 && id->getType().getModelType() == "com.velmor.zyr.client.Library") {
            return 0;
        }
        std::cerr << "wrong identity read\n";
    } catch (const std::exception& e) {
        std::cerr << "reading failed: " << e.what() << "\n";
    }
    return 1;
}
