// The archived form of NodeID: a Boost text archive holding one NodeIDPtr.
#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <sstream>

std::string NodeID::archiveToString() const
{
    std::ostringstream stream;
    {
        boost::archive::text_oarchive archive(stream);
        const NodeIDPtr copy = clone();
        archive << copy;
    }
    return stream.str();
}

NodeIDPtr NodeID::parseArchiveString(const std::string& text)
{
    std::istringstream stream(text);
    boost::archive::text_iarchive archive(stream);
    NodeIDPtr result;
    archive >> result;
    return result;
}
