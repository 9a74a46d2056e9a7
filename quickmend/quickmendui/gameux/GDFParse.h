#pragma once
// The game definition (GDF) that a game's provider file carries as the resource "__GDF_XML",
// read without running the file, and the questions the registration asks about it.
// Paths are namespace-blind element paths: "//A/B/C" from anywhere in the document, "A/B"
// below a node. Texts are never cut: a value that does not fit its buffer fails.
#include "platform/hresult.h"

#include <cstddef>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace HLX {

class GDFParse {
public:
    GDFParse();
    ~GDFParse();
    GDFParse(const GDFParse&) = delete;
    GDFParse& operator=(const GDFParse&) = delete;

    // S_OK when a document is held afterwards, else E_FAIL.
    HRESULT LoadFromBinary(const wchar_t* strGDFBinPath);
    // The loaded document (owned by this object); null before a load.
    HRESULT GetRootNode(TiXmlNode** ppRootNode);

    // Text of the first node the path selects (empty when it has none).
    HRESULT GetXPathValue(const wchar_t* expression, wchar_t* buffer, size_t size);
    HRESULT GetName(wchar_t* buffer, size_t size);
    HRESULT GetDescription(wchar_t* buffer, size_t size);
    HRESULT GetReleaseDate(wchar_t* buffer, size_t size);
    HRESULT GetGenre(wchar_t* buffer, size_t size);
    HRESULT GetDeveloper(wchar_t* buffer, size_t size);
    HRESULT GetPublisher(wchar_t* buffer, size_t size);

    // An attribute of the first node the path selects; E_FAIL when node or attribute is missing.
    HRESULT GetXPathAttribute(const wchar_t* expression, const wchar_t* attributeName, wchar_t* buffer,
                              size_t size);
    HRESULT GetGameID(wchar_t* buffer, size_t size);
    // Always S_OK; a missing rating reads as 0.
    HRESULT GetPerformanceRating(int* minimum, int* recommended);

    // Writes the resource "__GDF_THUMBNAIL" to outputPath, replacing the file as a whole.
    HRESULT ExtractThumbnail(const wchar_t* strGDFBinPath, const wchar_t* outputPath);

    // Whether the definition names a primary play task (the second definition version).
    HRESULT IsGdfVersion2(const wchar_t* strGDFBinPath, bool* pfV2GDF);

    // selectSingleNode: S_OK with the first element the path selects, S_FALSE when none,
    // E_INVALIDARG for a path outside the supported form.
    static HRESULT SelectSingleNode(const TiXmlNode* context, const wchar_t* expression,
                                    const TiXmlElement** node);

private:
    std::unique_ptr<TiXmlDocument> m_pRootNode;
    bool m_comInitialized;
};

// Reads a definition text (UTF-8, or UTF-16 with or without byte-order mark) into doc.
// False when it is not well-formed, nests too deep or holds a NUL.
bool ParseGdfText(const unsigned char* bytes, size_t size, TiXmlDocument* doc);

// The text of an element's attribute, or false when it has none of that name.
bool GetElementAttribute(const TiXmlElement* element, const wchar_t* name, std::wstring* value);

} // namespace HLX
