// The archived form of NodeID: a Boost text archive holding one NodeIDPtr.
#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/NodeIDSerialization.h"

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
    // The text may come from a saved file or a link: read with checks.
    std::istringstream stream(text);
    CheckedTextIArchive archive(stream);
    NodeIDPtr result;
    archive >> result;
    return result;
}
