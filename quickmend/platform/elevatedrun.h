#pragma once
// Whether this process runs as root on another user's behalf (started through pkexec or sudo, or
// with a real user other than the effective one), and the environment such a process keeps.

namespace HLX {

// The variables through which pkexec and sudo name the invoking user.
extern const char ELEVATED_PKEXEC_UID[];
extern const char ELEVATED_SUDO_UID[];

// The PATH an elevated process runs with: system folders only.
extern const char ELEVATED_PATH[];

// True when the effective user is root and PKEXEC_UID or SUDO_UID is set and not empty, or when the
// real and the effective user differ. Anyone may set those variables, so without root they count
// for nothing: a player's own process is never taken for an elevated one. Reads only the process's
// ids and environment, so main may ask before it makes anything.
bool IsElevatedRun();

// Clears the caller's environment but PKEXEC_UID and SUDO_UID (those that are set), then sets PATH
// to ELEVATED_PATH and LC_ALL to "C". False, with the environment cleared, when a kept value is
// longer than any user id or a variable cannot be set: the process must not go on then.
bool ResetElevatedEnvironment();

} // namespace HLX
