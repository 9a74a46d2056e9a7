/*
 * Reads a game definition stored as a DATA resource inside a binary, decodes it from UTF-8 or
 * UTF-16 into a TinyXML document held by GDFParse, and answers path queries against it. The GetXxx
 * methods need a document from an earlier successful LoadFromBinary and return E_FAIL while none
 * is held. IsGdfVersion2 does its own load, so it replaces any document already held. Every query
 * goes through SelectSingleNode: it splits a slash path into local names and walks the tree depth
 * first in document order, ignoring namespace prefixes. A value is copied into the caller's buffer
 * whole or not at all.
 */
#include "quickmendui/gameux/GDFParse.h"

#include "platform/gameexplorer.h"
#include "platform/peresource.h"
#include "platform/widepath.h"
#include "xml/xmltext.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace HLX {

namespace {

const wchar_t kResourceType[] = L"DATA";
const wchar_t kGdfResource[] = L"__GDF_XML";
const wchar_t kThumbnailResource[] = L"__GDF_THUMBNAIL";
// Caps passed to PeReadResource: 16u << 20 is 16 MiB for the definition text, and 64u << 20 is 64
// MiB for the thumbnail.
const size_t kMaxGdfBytes = 16u << 20;
const size_t kMaxThumbnailBytes = 64u << 20;

// IsGdfVersion2 reports whether this element exists; the leading "//" lets it match wherever
// GameDefinitionFile sits.
const wchar_t kPrimaryPlayPath[] = L"//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Play/Primary";

// UTF-16 (byte order given) to UTF-8; false on an odd size or a broken surrogate pair.
bool Utf16ToUtf8(const unsigned char* p, size_t size, bool bigEndian, std::string* out)
{
    if (size % 2 != 0)
        return false;
    std::wstring wide;
    wide.reserve(size / 2);
    for (size_t i = 0; i < size; i += 2) {
        unsigned unit = bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8);
        // A high surrogate must be followed by a low one. The pair combines as 0x10000 + ((high -
        // 0xD800) << 10) + (low - 0xDC00); for example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // With i at the high unit, fewer than four bytes left means the low unit is missing.
            if (i + 3 >= size)
                return false;
            unsigned low = bigEndian ? (p[i + 2] << 8) | p[i + 3] : p[i + 2] | (p[i + 3] << 8);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            // Together with the loop's own step of 2, this skips both units of the pair.
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low surrogate with no high one before it is rejected.
            return false;
        } else {
            wide.push_back(static_cast<wchar_t>(unit));
        }
    }
    return WideToUtf8(wide.data(), wide.size(), out);
}

// Strips a prefix up to the first colon, so "gdf:Name" and "Name" compare equal; a name without a
// colon comes back unchanged.
const char* LocalName(const char* name)
{
    const char* colon = strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool NameMatches(const TiXmlElement* element, const std::string& step)
{
    return strcmp(LocalName(element->Value()), step.c_str()) == 0;
}

// First element below node that follows steps[i..] child by child, in document order.
const TiXmlElement* FollowSteps(const TiXmlNode* node, const std::vector<std::string>& steps, size_t i)
{
    // All steps have matched, so the node reached is the answer.
    if (i == steps.size())
        return node->ToElement();
    // Backtracks: when the first child with a matching name has nothing matching below it, later
    // siblings with that name are tried. So "A/B" finds B under the second A when the first A has
    // no B.
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!NameMatches(child, steps[i]))
            continue;
        const TiXmlElement* found = FollowSteps(child, steps, i + 1);
        if (found)
            return found;
    }
    return nullptr;
}

// "//" paths: every element of the subtree, in document order, may start the match.
const TiXmlElement* FindAnywhere(const TiXmlNode* node, const std::vector<std::string>& steps)
{
    // Preorder walk: each child is tried as the start of the path before its own descendants are
    // searched, then the next sibling is tried, so the first match in document order wins.
    // steps[0] exists because SplitSteps never succeeds with no steps.
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (NameMatches(child, steps[0])) {
            const TiXmlElement* found = FollowSteps(child, steps, 1);
            if (found)
                return found;
        }
        const TiXmlElement* found = FindAnywhere(child, steps);
        if (found)
            return found;
    }
    return nullptr;
}

// Splits on '/' into local names. An empty step, as from "A//B", a trailing slash or an empty
// path, makes the path invalid. So does any character other than letters, digits, _ - . : or a
// byte with the high bit set, which lets UTF-8 through. Example: "x:GameDefinition/Name" gives
// {"GameDefinition", "Name"}. Steps are appended, so callers pass an empty vector.
bool SplitSteps(const std::string& path, std::vector<std::string>* steps)
{
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (step.empty())
            return false;
        for (char c : step) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c == ':' || (c & 0x80);
            if (!ok)
                return false;
        }
        // LocalName points into step, so the name is copied into the vector before step goes out
        // of scope.
        steps->push_back(LocalName(step.c_str()));
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// Text that the first child of a node stands for.
std::string FirstChildText(const TiXmlElement* element)
{
    // Only the first child counts: <Name>Foo<b>x</b></Name> gives "Foo", and
    // <Name><b>x</b>y</Name> gives "x". A first child that is neither text, comment nor element
    // gives an empty string.
    const TiXmlNode* child = element->FirstChild();
    if (!child)
        return std::string();
    if (child->ToText() || child->ToComment())
        return child->Value();
    std::string text;
    if (const TiXmlElement* inner = child->ToElement()) {
        // An element's value is all the text below it.
        std::vector<const TiXmlNode*> stack{inner};
        while (!stack.empty()) {
            const TiXmlNode* n = stack.back();
            stack.pop_back();
            if (n->ToText()) {
                text += n->Value();
                continue;
            }
            std::vector<const TiXmlNode*> children;
            for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling())
                children.push_back(c);
            // Children are pushed in reverse so the stack pops them in document order, which joins
            // the text nodes left to right without recursion.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(*it);
        }
    }
    return text;
}

HRESULT CopyOut(wchar_t* buffer, size_t size, const std::string& utf8)
{
    // Fails with ERROR_INSUFFICIENT_BUFFER instead of truncating when the text and its terminator
    // do not fit.
    return CopyWide(buffer, size, Utf8ToWide(utf8)) ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

} // namespace

bool ParseGdfText(const unsigned char* bytes, size_t size, TiXmlDocument* doc)
{
    std::string text;
    // The first bytes pick the encoding. FF FE and FE FF are UTF-16 byte-order marks, little and
    // big endian, and are skipped. '<' then 0, or 0 then '<', is UTF-16 without a mark, recognised
    // from the opening '<'. Anything else is taken as UTF-8, with an EF BB BF mark dropped.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (!Utf16ToUtf8(bytes + 2, size - 2, false, &text))
            return false;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        if (!Utf16ToUtf8(bytes + 2, size - 2, true, &text))
            return false;
    } else if (size >= 2 && bytes[0] == '<' && bytes[1] == 0) {
        if (!Utf16ToUtf8(bytes, size, false, &text))
            return false;
    } else if (size >= 2 && bytes[0] == 0 && bytes[1] == '<') {
        if (!Utf16ToUtf8(bytes, size, true, &text))
            return false;
    } else {
        size_t skip = (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
        text.assign(reinterpret_cast<const char*>(bytes) + skip, size - skip);
    }
    // The parser reads up to the first NUL: a document holding one would be read cut short.
    if (text.find('\0') != std::string::npos)
        return false;
    // Cleared first so a reused document keeps nothing from an earlier parse; a parse that yields
    // no root element counts as failure.
    doc->Clear();
    return HLX::ParseXmlText(*doc, text.c_str(), TIXML_ENCODING_UTF8) && doc->RootElement() != nullptr;
}

bool GetElementAttribute(const TiXmlElement* element, const wchar_t* name, std::wstring* value)
{
    // Cleared up front so that every false return leaves value empty.
    value->clear();
    if (!element || !name)
        return false;
    // The attribute is looked up by the UTF-8 form of the name, matched exactly, including any
    // prefix.
    const char* text = element->Attribute(WideToUtf8(name).c_str());
    if (!text)
        return false;
    *value = Utf8ToWide(std::string(text));
    return true;
}

// Records whether COM initialisation succeeded, so the destructor undoes only a call that
// succeeded.
GDFParse::GDFParse() : m_comInitialized(SUCCEEDED(ComInitialize())) {}

GDFParse::~GDFParse()
{
    // The document is released before COM is uninitialised.
    m_pRootNode.reset();
    if (m_comInitialized)
        ComUninitialize();
}

HRESULT GDFParse::LoadFromBinary(const wchar_t* strGDFBinPath)
{
    // Dropped first so that any failure below leaves no document for GetRootNode and the queries
    // to see.
    m_pRootNode.reset();
    if (!strGDFBinPath)
        return E_INVALIDARG;
    std::vector<unsigned char> bytes;
    std::string path = WidePathToNative(strGDFBinPath);
    PeResourceResult r = PeReadResource(path.c_str(), kResourceType, kGdfResource, kMaxGdfBytes, &bytes);
    if (r != PERES_OK) {
        fprintf(stderr, "Cannot read the game definition of %s: %s\n", path.c_str(), PeResourceResultText(r));
        return E_FAIL;
    }
    // A resource that exists but has zero bytes is reported apart from read errors.
    if (bytes.empty()) {
        fprintf(stderr, "Cannot read the game definition of %s: the definition is empty\n", path.c_str());
        return E_FAIL;
    }
    // Parsed into a local document, which is moved into the member only on success.
    std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument());
    if (!ParseGdfText(bytes.data(), bytes.size(), doc.get())) {
        fprintf(stderr, "Cannot read the game definition of %s: it is not well-formed XML\n", path.c_str());
        return E_FAIL;
    }
    m_pRootNode = std::move(doc);
    return S_OK;
}

HRESULT GDFParse::GetRootNode(TiXmlNode** ppRootNode)
{
    if (!ppRootNode)
        return E_INVALIDARG;
    *ppRootNode = m_pRootNode.get();
    return S_OK;
}

HRESULT GDFParse::SelectSingleNode(const TiXmlNode* context, const wchar_t* expression, const TiXmlElement** node)
{
    // The output is cleared before the arguments are checked, so every return other than S_OK
    // leaves null when node is given.
    if (node)
        *node = nullptr;
    if (!context || !expression || !node)
        return E_INVALIDARG;
    std::string path = WideToUtf8(expression);
    // "//A/B" searches the whole document. "/A/B" starts at the document, so A must be the root
    // element. "A/B" starts at context, so A must be one of its children. The prefix is cut off
    // before splitting.
    bool anywhere = path.compare(0, 2, "//") == 0;
    bool absolute = !anywhere && path.compare(0, 1, "/") == 0;
    std::vector<std::string> steps;
    if (!SplitSteps(path.substr(anywhere ? 2 : absolute ? 1 : 0), &steps))
        return E_INVALIDARG;
    const TiXmlNode* start = context;
    if (anywhere || absolute) {
        // A context that belongs to no document cannot anchor an absolute path.
        start = context->GetDocument();
        if (!start)
            return E_INVALIDARG;
    }
    const TiXmlElement* found = anywhere ? FindAnywhere(start, steps) : FollowSteps(start, steps, 0);
    *node = found;
    // S_FALSE, not an error, when a well-formed path matches nothing.
    return found ? S_OK : S_FALSE;
}

HRESULT GDFParse::GetXPathValue(const wchar_t* expression, wchar_t* buffer, size_t size)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    // Emptied before any failure so the caller never reads stale text.
    buffer[0] = L'\0';
    if (!m_pRootNode)
        return E_FAIL;
    const TiXmlElement* node;
    // S_FALSE and E_INVALIDARG both become E_FAIL here. A found element that has no text gives
    // S_OK and an empty string.
    if (SelectSingleNode(m_pRootNode.get(), expression, &node) != S_OK)
        return E_FAIL;
    return CopyOut(buffer, size, FirstChildText(node));
}

HRESULT GDFParse::GetName(wchar_t* buffer, size_t size)
{
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/Name", buffer, size);
}

HRESULT GDFParse::GetDescription(wchar_t* buffer, size_t size)
{
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/Description", buffer, size);
}

HRESULT GDFParse::GetReleaseDate(wchar_t* buffer, size_t size)
{
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/ReleaseDate", buffer, size);
}

HRESULT GDFParse::GetGenre(wchar_t* buffer, size_t size)
{
    // Only the first Genre under Genres is returned; the same holds for Developer and Publisher
    // below.
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/Genres/Genre", buffer, size);
}

HRESULT GDFParse::GetDeveloper(wchar_t* buffer, size_t size)
{
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/Developers/Developer", buffer, size);
}

HRESULT GDFParse::GetPublisher(wchar_t* buffer, size_t size)
{
    return GetXPathValue(L"//GameDefinitionFile/GameDefinition/Publishers/Publisher", buffer, size);
}

HRESULT GDFParse::GetXPathAttribute(const wchar_t* expression, const wchar_t* attributeName, wchar_t* buffer,
                                    size_t size)
{
    if (!buffer || size == 0 || !attributeName)
        return E_INVALIDARG;
    buffer[0] = L'\0';
    if (!m_pRootNode)
        return E_FAIL;
    const TiXmlElement* node;
    if (SelectSingleNode(m_pRootNode.get(), expression, &node) != S_OK)
        return E_FAIL;
    std::wstring value;
    if (!GetElementAttribute(node, attributeName, &value))
        return E_FAIL;
    return CopyWide(buffer, size, value) ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

HRESULT GDFParse::GetGameID(wchar_t* buffer, size_t size)
{
    return GetXPathAttribute(L"//GameDefinitionFile/GameDefinition", L"gameID", buffer, size);
}

HRESULT GDFParse::GetPerformanceRating(int* minimum, int* recommended)
{
    const wchar_t* path = L"//GameDefinitionFile/GameDefinition/WindowsSystemPerformanceRating";
    wchar_t value[256];
    // A missing element or attribute, or a value too long for the 256-character buffer, reads as
    // 0.
    if (minimum)
        *minimum = SUCCEEDED(GetXPathAttribute(path, L"minimum", value, 256)) ? WideToInt(value) : 0;
    if (recommended)
        *recommended = SUCCEEDED(GetXPathAttribute(path, L"recommended", value, 256)) ? WideToInt(value) : 0;
    return S_OK;
}

HRESULT GDFParse::ExtractThumbnail(const wchar_t* strGDFBinPath, const wchar_t* outputPath)
{
    if (!strGDFBinPath || !outputPath || !*outputPath)
        return E_INVALIDARG;
    // Reads the binary again; the held document is neither needed nor changed.
    std::vector<unsigned char> bytes;
    std::string path = WidePathToNative(strGDFBinPath);
    PeResourceResult r =
        PeReadResource(path.c_str(), kResourceType, kThumbnailResource, kMaxThumbnailBytes, &bytes);
    if (r != PERES_OK || bytes.empty()) {
        fprintf(stderr, "Cannot read the game thumbnail of %s: %s\n", path.c_str(),
                r != PERES_OK ? PeResourceResultText(r) : "the thumbnail is empty");
        return E_FAIL;
    }
    // Written with mode 0644, replacing any existing file at outputPath.
    return HRESULT_FROM_WIN32(WriteFileReplacing(WidePathToNative(outputPath), bytes.data(), bytes.size(), 0644));
}

HRESULT GDFParse::IsGdfVersion2(const wchar_t* strGDFBinPath, bool* pfV2GDF)
{
    if (!pfV2GDF)
        return E_INVALIDARG;
    *pfV2GDF = false;
    // Loads through LoadFromBinary, so afterwards the object holds this definition and any
    // document held before is gone.
    HRESULT hr = LoadFromBinary(strGDFBinPath);
    if (FAILED(hr))
        return hr;
    const TiXmlElement* node;
    hr = SelectSingleNode(m_pRootNode.get(), kPrimaryPlayPath, &node);
    // S_OK means a Primary play task exists. S_FALSE means the definition is readable but has
    // none, which is still success, with false.
    if (hr == S_OK) {
        *pfV2GDF = true;
        return S_OK;
    }
    if (hr == S_FALSE)
        return S_OK;
    // Any other result from SelectSingleNode is reported as invalid data.
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

} // namespace HLX
