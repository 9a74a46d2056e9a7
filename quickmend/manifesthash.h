#pragma once
// Hashing the entries of a manifest on several threads.
#include "manifest.h"

namespace HLX {

// Hashes every entry of entries in order, as Manifest::HashFile does one after another, on up to
// threads worker threads that read ahead of the caller. Everything the hashing reports reaches
// progress on the calling thread, entry after entry in map order, exactly as a one-thread walk
// reports it; an entry changes only once its report is through, and the walk stops at the first
// entry that fails or is cancelled (later ones stay as they were). False when it stopped.
bool HashEntriesAhead(Manifest::EntryMap& entries, const char* root, unsigned threads, CopyBytesCallback* progress);

} // namespace HLX
