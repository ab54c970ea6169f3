#pragma once
// PontrelHelper: the start-up probe, the first step once the program has
// launched. It makes the utility library's platform services and the
// bridge's application (and so the core application) exist at that point,
// and prints the start line "Starting <application name>".
//
// Threads: the GUI thread only.

class PontrelHelper {
public:
    static void testPontrelLoaded();
};
