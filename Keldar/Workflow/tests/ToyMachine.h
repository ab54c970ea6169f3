#pragma once
// A machine of three states (Idle, Busy, Done) on the state-machine base,
// built in a translation unit of its own. The journal records what its
// hooks saw.

#include <memory>
#include <string>
#include <vector>

class ToyMachine {
public:
    enum class Throw { Nothing, RuntimeError, Int };

    ToyMachine();
    ~ToyMachine();

    void start();
    // Idle -> Busy; Busy's entry feeds Finish when feedFinishOnEntry is set.
    void begin();
    // Busy -> Done.
    void finish();
    // Done -> Idle; Done's exit throws as `doneExitThrows` says.
    void reset();
    // Handed to Busy's event() through an internal row.
    void poke();
    // The number of the active state: 0 Idle, 1 Busy, 2 Done.
    int state() const;
    std::vector<std::string> journal() const;

    bool feedFinishOnEntry = false;
    Throw doneExitThrows = Throw::Nothing;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
