#pragma once
// Lets a test see the DEBUG lines of the channels it names.

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"

#include <initializer_list>

namespace VelmorTest {

inline void showDebugLines(std::initializer_list<const char*> channels)
{
    for (const char* name : channels)
        Zyr::ChannelContainer::GetChannel(name)->SetThreshold(Zyr::Channel::DEBUG);
}

} // namespace VelmorTest
