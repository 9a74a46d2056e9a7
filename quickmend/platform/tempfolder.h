#pragma once
// The folder for temporary files: $TMPDIR when set and not empty, else /tmp.

namespace HLX::fs {

const char* TempFolder();

} // namespace HLX::fs
