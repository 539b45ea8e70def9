#include "ooxml/wordml/storystretches.h"

#include "ooxml/opc/package.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/storykinds.h"
#include "ooxml/wordml/document.h"
#include "ooxml/wordml/packagefile.h"
#include "ooxml/wordml/part.h"
#include "ooxml/wordml/stories.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ooxml {

namespace {

    // Where a main part's body holds its blocks: markup[0, blocksBegin) is everything before them
    // (prologue, root, the body's start tag), markup[blocksEnd, size) everything after them; ends[i]
    // is where the i-th top-level block ends.
    struct BodyCut
    {
        std::size_t blocksBegin = 0;
        std::size_t blocksEnd = 0;
        std::vector<std::size_t> ends;
    };

    // A plain scan of UTF-8 markup for the body's blocks: tags (quoted attribute values may hold
    // '>'), comments, CDATA sections and processing instructions. False when the part is not as a
    // Word main part is (another encoding, a document type, no body, unbalanced tags): it is then
    // parsed whole, and the parser says what is wrong with it.
    bool cutBody(const char *b, std::size_t n, BodyCut *cut)
    {
        std::size_t pos = n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        if (pos >= n || b[pos] != '<')
            return false;
        const auto startsWith = [&](std::size_t at, const char *text) {
            const std::size_t length = std::strlen(text);
            return at + length <= n && std::memcmp(b + at, text, length) == 0;
        };
        const auto find = [&](std::size_t from, const char *text) -> std::size_t {
            const std::size_t length = std::strlen(text);
            for (std::size_t i = from; i + length <= n; ++i) {
                if (std::memcmp(b + i, text, length) == 0)
                    return i + length;
            }
            return std::string::npos;
        };
        std::string bodyName;
        enum class Where { Prologue, Root, Body } where = Where::Prologue;
        int depth = 0; // elements open below the root (Root) or the body (Body)
        while (true) {
            while (pos < n && b[pos] != '<')
                ++pos;
            if (pos >= n)
                return false;
            const std::size_t tag = pos;
            if (startsWith(pos, "<!--") || startsWith(pos, "<![CDATA[") || startsWith(pos, "<?")) {
                const bool declaration = startsWith(pos, "<?xml ");
                pos = find(pos, startsWith(pos, "<!--") ? "-->" : startsWith(pos, "<?") ? "?>" : "]]>");
                if (pos == std::string::npos)
                    return false;
                if (declaration) {
                    // Only UTF-8 is cut: the declaration names no other encoding.
                    const std::string text(b + tag, pos - tag);
                    const std::size_t encoding = text.find("encoding");
                    if (encoding != std::string::npos) {
                        std::string value = text.substr(encoding + 8);
                        for (char &c : value)
                            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                        const std::size_t quote = value.find_first_of("\"'");
                        if (quote == std::string::npos || value.compare(quote + 1, 5, "UTF-8") != 0
                            || value.compare(quote + 6, 1, value.substr(quote, 1)) != 0)
                            return false;
                    }
                }
                continue;
            }
            if (startsWith(pos, "<!"))
                return false;
            const bool closing = startsWith(pos, "</");
            std::size_t nameEnd = pos + (closing ? 2 : 1);
            while (nameEnd < n && !std::strchr(" \t\r\n/>", b[nameEnd]))
                ++nameEnd;
            const std::string name(b + pos + (closing ? 2 : 1), nameEnd - pos - (closing ? 2 : 1));
            char quote = 0;
            pos = nameEnd;
            while (pos < n && (quote || b[pos] != '>')) {
                if (quote && b[pos] == quote)
                    quote = 0;
                else if (!quote && (b[pos] == '"' || b[pos] == '\''))
                    quote = b[pos];
                ++pos;
            }
            if (pos >= n || name.empty())
                return false;
            const bool empty = !closing && b[pos - 1] == '/';
            ++pos;
            switch (where) {
            case Where::Prologue: {
                if (closing || empty)
                    return false;
                const std::size_t colon = name.find(':');
                bodyName = colon == std::string::npos ? "body" : name.substr(0, colon) + ":body";
                where = Where::Root;
                break;
            }
            case Where::Root:
                if (closing) {
                    if (--depth < 0)
                        return false; // the root closed without a body
                } else if (depth == 0 && name == bodyName) {
                    if (empty)
                        return false;
                    cut->blocksBegin = pos;
                    where = Where::Body;
                } else if (!empty) {
                    ++depth;
                }
                break;
            case Where::Body:
                if (closing && depth == 0) {
                    if (name != bodyName)
                        return false;
                    cut->blocksEnd = tag;
                    return true;
                }
                depth += closing ? -1 : empty ? 0 : 1;
                if (depth == 0)
                    cut->ends.push_back(pos);
                break;
            }
        }
    }

} // namespace

struct StoryStretches::Private
{
    // A document opened whole.
    std::unique_ptr<Document> document;

    // Or a Word package and its main part's markup, cut.
    QByteArray package;
    std::unique_ptr<ZipReader> zip; // reads package, so it goes after it
    std::string mainName;
    long long mainIndex = -1;
    std::time_t mtime = 0;
    PartBuffer markup;
    std::size_t headEnd = 0; // markup[0, headEnd) and markup[tailBegin, size) stand around the blocks
    std::size_t tailBegin = 0;
    std::vector<std::size_t> bounds; // body stretch i is markup[bounds[i], bounds[i + 1])
    std::unique_ptr<Part> head; // the main part without its body's blocks (or whole, when not cut)
    std::unique_ptr<Stories> stories;
    std::vector<int> altText; // the body stretches that hold alternative texts
    std::vector<std::string> referenced; // the body's header and footer references
    bool tooDeep = false;
    std::unique_ptr<Part> current; // the body stretch parsed last
    QList<SkippedPart> skipped;

    int bodyStretches() const { return bounds.empty() ? 1 : static_cast<int>(bounds.size()) - 1; }

    // The markup of the blocks [begin, end) with what stands around them, as a part of its own.
    std::unique_ptr<Part> parse(std::size_t begin, std::size_t end, Error *error) const
    {
        const std::size_t tail = markup.size() - tailBegin;
        PartBuffer buffer = PartBuffer::allocate(headEnd + (end - begin) + tail);
        if (!buffer) {
            *error = Error::Kind::OutOfMemory;
            return nullptr;
        }
        std::memcpy(buffer.data(), markup.data(), headEnd);
        std::memcpy(buffer.data() + headEnd, markup.data() + begin, end - begin);
        std::memcpy(buffer.data() + headEnd + (end - begin), markup.data() + tailBegin, tail);
        auto part = std::make_unique<Part>(mainName, mainIndex, mtime);
        const StoryKindInfo &body = storyKind(StoryKind::Body);
        if (!part->parse(std::move(buffer), body.rootNamespace, body.root, error))
            return nullptr;
        return part;
    }

    Part *bodyPart(int i, Error *error)
    {
        if (bounds.empty())
            return head.get();
        current.reset();
        current = parse(bounds[static_cast<std::size_t>(i)], bounds[static_cast<std::size_t>(i) + 1], error);
        return current.get();
    }

    bool load(const QString &path, std::size_t stretchBytes, Error *error)
    {
        QString canonical;
        package = readPackageFile(path, &canonical, error);
        if (package.isNull())
            return false;
        zip = ZipReader::open(package, error);
        if (!zip)
            return false;
        mainName = opc::mainPartName(*zip);
        mainIndex = zip->locate(mainName);
        if (mainIndex < 0) {
            *error = Error::Kind::MissingMainPart;
            return false;
        }
        mainName = zip->names()[static_cast<std::size_t>(mainIndex)];
        mtime = zip->modificationTime(mainIndex);
        markup = zip->read(mainIndex, error);
        if (!markup)
            return false;
        BodyCut cut;
        if (cutBody(markup.data(), markup.size(), &cut)) {
            headEnd = cut.blocksBegin;
            tailBegin = cut.blocksEnd;
            bounds.push_back(cut.blocksBegin);
            for (const std::size_t end : cut.ends) {
                if (end - bounds.back() >= stretchBytes)
                    bounds.push_back(end);
            }
            if (bounds.back() != cut.blocksEnd)
                bounds.push_back(cut.blocksEnd);
            if (bounds.size() < 2)
                bounds.push_back(cut.blocksEnd);
            head = parse(0, 0, error);
        } else {
            // Parsed whole, as the document would be.
            head = std::make_unique<Part>(mainName, mainIndex, mtime);
            const StoryKindInfo &body = storyKind(StoryKind::Body);
            if (!head->parse(std::move(markup), body.rootNamespace, body.root, error))
                head.reset();
        }
        if (!head)
            return false;
        stories = std::make_unique<Stories>(*zip, *head);
        // Every stretch parsed once: what the whole part's parsing would refuse is refused now.
        const int count = bodyStretches();
        for (int i = 0; i < count; ++i) {
            Part *part = bodyPart(i, error);
            if (!part)
                return false;
            Stories::references(*part, &referenced);
            if (!stories->listAltText(part, i == 0, i == count - 1).isEmpty())
                altText.push_back(i);
        }
        current.reset();
        return true;
    }
};

StoryStretches::StoryStretches()
    : d(std::make_unique<Private>())
{
}

StoryStretches::~StoryStretches() = default;

std::unique_ptr<StoryStretches> StoryStretches::open(
    const QString &path, Error *error, std::size_t stretchBytes)
{
    std::unique_ptr<StoryStretches> stretches(new StoryStretches);
    Error cause;
    bool loaded = false;
    // Errors are values: not even an exhausted memory may throw through the caller's Qt code.
    try {
        loaded = stretches->d->load(path, stretchBytes, &cause);
    } catch (const std::bad_alloc &) {
        cause = Error::Kind::OutOfMemory;
    }
    if (!loaded) {
        if (error)
            *error = cause;
        return nullptr;
    }
    return stretches;
}

std::unique_ptr<StoryStretches> StoryStretches::whole(std::unique_ptr<Document> document)
{
    std::unique_ptr<StoryStretches> stretches(new StoryStretches);
    stretches->d->document = std::move(document);
    return stretches;
}

int StoryStretches::count() const
{
    if (d->document)
        return 1;
    return d->bodyStretches() + static_cast<int>(d->altText.size()) + 1;
}

QList<StoryParagraph> StoryStretches::stretch(int i, Error *error)
{
    if (d->document)
        return d->document->storyParagraphs(&d->skipped);
    try {
        const int body = d->bodyStretches();
        const int altText = static_cast<int>(d->altText.size());
        if (i < body) {
            Part *part = d->bodyPart(i, error);
            return part ? d->stories->listBody(part, &d->tooDeep) : QList<StoryParagraph>();
        }
        if (i < body + altText) {
            const int k = d->altText[static_cast<std::size_t>(i - body)];
            Part *part = d->bodyPart(k, error);
            return part ? d->stories->listAltText(part, k == 0, k == body - 1) : QList<StoryParagraph>();
        }
        d->current.reset();
        return d->stories->listOthers(d->referenced, d->tooDeep, &d->skipped);
    } catch (const std::bad_alloc &) {
        d->current.reset();
        *error = Error::Kind::OutOfMemory;
        return {};
    }
}

QList<SkippedPart> StoryStretches::skipped() const
{
    return d->skipped;
}

} // namespace ooxml
