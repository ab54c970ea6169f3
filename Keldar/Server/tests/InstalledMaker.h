#pragma once
// The maker a test puts in place of a program's default one (empty: the
// default), replaced and read under a lock, so any thread may call.

#include "Ostrum/MakerSlot.h"

#include <utility>

namespace VelmorTest {

template <class Maker>
class InstalledMaker : public MakerSlot<Maker> {
public:
    void install(Maker maker) { this->set(std::move(maker)); }
};

} // namespace VelmorTest
