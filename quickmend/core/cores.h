#pragma once
// How many threads work that keeps one core busy each may use.
namespace HLX {

// The cores this process may run on (its affinity), at least 1.
unsigned UsableCores();

} // namespace HLX
