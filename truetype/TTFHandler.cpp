// The font container: its loads from a file or an image, the guard that turns every error of a load
// or save into false and LastError(), and its save through the layer above's file saver. The rest of it
// lives in rooms of its own: the directory read (TTFDirectory.cpp), collections (TTFCollection.cpp), the
// writer (TTFWriter.cpp), what a load left in the file (TTFAsRead.cpp), the bytes' sources (TTFSource.cpp).
#include "TTFHandler.h"

#include "TTFSource.h"
#include "TTFUtils.h"

#include <cerrno>

namespace quillmark {

TTTFHandler::TTTFHandler(const LOGFONTA* logFont, bool noLoad)
{
    if (logFont)
        LogFont = *logFont;
    if (!noLoad)
        ParseFontData(nullptr, "");
}

TTTFHandler::~TTTFHandler()
{
    ClearTables();
}

void TTTFHandler::ClearTables()
{
    Tables.clear();
    Layout.reset();
    Web.reset();
    WebFontToWrite.reset();
    ContentRead.reset();
}

bool TTTFHandler::LoadFromFile(const std::string& path)
{
    // Opened for writing as well, so a read-only font cannot be loaded this way.
    return Load(path, "", true);
}

bool TTTFHandler::LoadFromFileSelective(const std::string& path, const std::string& tag)
{
    return Load(path, tag, false);
}

bool TTTFHandler::Guarded(const std::string& path, const std::function<void()>& step)
{
    LastErrorText.clear();
    LastErrorCodeValue = 0;
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        LastErrorText = path + ": out of memory";
        LastErrorCodeValue = ENOMEM;
    } catch (const ETTFError& e) {
        LastErrorText = e.what();
        LastErrorCodeValue = e.Code();
    } catch (const std::exception& e) {
        LastErrorText = e.what();
    }
    return false;
}

bool TTTFHandler::Load(const std::string& path, const std::string& filter, bool forWriting)
{
    return Guarded(path, [&] {
        TFileSource source(path, forWriting);
        Parse(source, filter);
    });
}

void TTTFHandler::ParseFontData(const TTFBuffer* image, const std::string& filter)
{
    if (image) {
        TMemorySource source(*image);
        Parse(source, filter);
        return;
    }
    const std::optional<TTFBuffer> installed = GetFontImage(LogFont);
    if (installed) {
        TMemorySource source(*installed);
        Parse(source, filter);
    }
}

TTTFAbstractTable* TTTFHandler::FindTable(const std::string& tag) const
{
    for (const auto& table : Tables)
        if (table->GetTagName() == tag)
            return table.get();
    return nullptr;
}

namespace {

TTTFFileSaver FileSaver = nullptr;

} // namespace

void SetFileSaver(TTTFFileSaver saver)
{
    FileSaver = saver;
}

bool TTTFHandler::SaveToFile(const std::string& path)
{
    return Guarded(path, [&] {
        if (!FileSaver)
            throw ETTFError(path + ": no file saver set, so the font cannot be written to a file");
        FileSaver(*this, path);
    });
}

} // namespace quillmark
