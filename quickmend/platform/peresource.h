#pragma once
// Reads resources out of a Windows PE file (DLL or EXE) without loading or running it.
// Stands in for LoadLibraryW + FindResourceW + SizeofResource + LockResource. Every offset,
// count and size taken from the file is checked against the file before it is used.
#include <cstddef>
#include <vector>

namespace HLX {

enum PeResourceResult {
    PERES_OK = 0,
    PERES_OPEN_FAILED,   // the file cannot be opened or read
    PERES_NOT_PE,        // not a PE image, or its headers point outside the file
    PERES_NO_RESOURCES,  // the image has no resource directory
    PERES_NOT_FOUND,     // no resource of that type and name
    PERES_BAD_RESOURCES, // the resource directory points outside its section or the file
    PERES_TOO_LARGE,     // the resource is larger than the caller accepts
};

// Reads the data of the resource of the given type and name (its first language).
// type and name are resource names, compared without regard to ASCII case as the system
// does, or "#<decimal>" for a numbered resource. An empty resource gives PERES_OK and no bytes.
PeResourceResult PeReadResource(const char* path, const wchar_t* type, const wchar_t* name,
                                size_t maxSize, std::vector<unsigned char>* data);

const char* PeResourceResultText(PeResourceResult result);

} // namespace HLX
