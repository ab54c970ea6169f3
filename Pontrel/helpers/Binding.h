#pragma once
// Fills the table of the C interface's functions by name. The library's load
// runs it with the program's dynamic symbols; it runs no core code (the
// program's statics do not exist yet then).

namespace Pontrel {

using SymbolLookup = void* (*)(const char* name);

// Every slot from the lookup; a name the lookup cannot find stops the
// process with a message naming it.
void bindSlots(SymbolLookup lookup);

} // namespace Pontrel
