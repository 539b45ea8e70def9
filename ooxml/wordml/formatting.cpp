#include "ooxml/wordml/formatting.h"

#include "ooxml/wordml/pieces.h"
#include "ooxml/wordml/textread.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace ooxml::wml {

namespace {

    bool toggledOn(pugi::xml_node property)
    {
        const char *val = attributeValue(property, "val");
        return !(equals(val, "0") || equals(val, "false") || equals(val, "off"));
    }

    // One property of the look as "name=value", or empty when the property shows nothing.
    std::string lookPart(const char *local, pugi::xml_node property)
    {
        const char *val = attributeValue(property, "val");
        const std::string value = val ? val : "";
        const std::string name = local;
        if (name == "b" || name == "i" || name == "strike" || name == "dstrike")
            return toggledOn(property) ? name : std::string();
        if (name == "u")
            return value == "none" ? std::string() : name + '=' + (value.empty() ? "single" : value);
        if (name == "color")
            return value.empty() || value == "auto" ? std::string() : name + '=' + value;
        if (name == "highlight")
            return value.empty() || value == "none" ? std::string() : name + '=' + value;
        if (name == "vertAlign")
            return value.empty() || value == "baseline" ? std::string() : name + '=' + value;
        if (name == "shd") {
            const char *fill = attributeValue(property, "fill");
            const std::string f = fill ? fill : "";
            if ((f.empty() || f == "auto") && (value.empty() || value == "clear" || value == "nil"))
                return std::string();
            return name + '=' + value + '/' + f;
        }
        if (name == "sz" || name == "rStyle")
            return name + '=' + value;
        return std::string(); // rsid, language, proofing, fonts ...: not part of the look
    }

    // What a reader sees of a run's properties, as a comparable key.
    std::string lookOf(const Names &names, pugi::xml_node run)
    {
        std::vector<std::string> parts;
        for (pugi::xml_node c = run.child(names.rPr().c_str()).first_child(); c; c = c.next_sibling()) {
            if (const char *local = names.local(c)) {
                std::string part = lookPart(local, c);
                if (!part.empty())
                    parts.push_back(std::move(part));
            }
        }
        std::sort(parts.begin(), parts.end());
        std::string key;
        for (const std::string &part : parts)
            key += part + ';';
        return key;
    }

    int letterCount(const QString &text)
    {
        int n = 0;
        for (const QChar c : text) {
            if (c.isLetter())
                ++n;
        }
        return n;
    }

    struct RunLook
    {
        pugi::xml_node run;
        pugi::xml_node link;
        std::string look;
        int begin = 0;
        int length = 0;
        int letters = 0;
    };

    struct SpanRuns
    {
        Span span;
        pugi::xml_node formatRun; // the run of the span that covers most of its letters
        pugi::xml_node link;
    };

    struct Looks
    {
        pugi::xml_node baseRun; // null: the paragraph has no text run
        std::vector<SpanRuns> spans;
    };

    Looks readLooks(const Names &names, pugi::xml_node paragraph)
    {
        std::vector<RunLook> runs;
        QString text;
        for (const RunText &runText : runTexts(names, paragraph)) {
            const pugi::xml_node run = runText.run;
            const QString &t = runText.text;
            if (!t.isEmpty())
                runs.push_back({ run, outermostAncestor(names, run, paragraph, "hyperlink"),
                    lookOf(names, run), text.size(), t.size(), letterCount(t) });
            text += t;
        }

        // The base: most letters outside links (inside them when all are), else most characters.
        const bool outsideLinks = std::any_of(
            runs.begin(), runs.end(), [](const RunLook &r) { return !r.link && r.letters > 0; });
        const bool anyLetters
            = std::any_of(runs.begin(), runs.end(), [](const RunLook &r) { return r.letters > 0; });
        std::map<std::string, int> totals;
        for (const RunLook &r : runs) {
            if (!outsideLinks || !r.link)
                totals[r.look] += anyLetters ? r.letters : r.length;
        }
        // On a tie, plain text is the base rather than the formatted words beside it.
        Looks looks;
        std::string base; // the base run's look
        int best = -1;
        for (const RunLook &r : runs) {
            if (outsideLinks && r.link)
                continue;
            const int total = totals[r.look];
            if (total > best || (total == best && r.look.empty() && !base.empty())) {
                best = total;
                looks.baseRun = r.run;
                base = r.look;
            }
        }

        // Spans: maximal stretches of runs of one look other than the base, or of one link.
        auto sameSpan = [](const RunLook &a, const RunLook &b) {
            return a.link || b.link ? a.link == b.link : a.look == b.look;
        };
        for (std::size_t i = 0; i < runs.size();) {
            const RunLook &first = runs[i];
            if (!first.link && first.look == base) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < runs.size() && sameSpan(first, runs[end]))
                ++end;
            SpanRuns span;
            span.link = first.link;
            span.formatRun = first.run;
            int most = -1;
            for (std::size_t k = i; k < end; ++k) {
                if (runs[k].letters > most) {
                    most = runs[k].letters;
                    span.formatRun = runs[k].run;
                }
            }
            span.span.begin = first.begin;
            span.span.length = runs[end - 1].begin + runs[end - 1].length - first.begin;
            span.span.text = text.mid(span.span.begin, span.span.length);
            span.span.link = bool(first.link);
            if (!span.span.text.trimmed().isEmpty())
                looks.spans.push_back(span);
            i = end;
        }
        return looks;
    }

} // namespace

QList<Span> spans(const Names &names, pugi::xml_node paragraph)
{
    QList<Span> list;
    for (const SpanRuns &span : readLooks(names, paragraph).spans)
        list.append(span.span);
    return list;
}

bool setFormattedText(const Names &names, pugi::xml_node paragraph, const QString &text,
    const QList<Stretch> &stretches, const QList<ObjectPlace> &places, const TextLanguage &language)
{
    const Looks looks = readLooks(names, paragraph);
    QList<Stretch> ordered = stretches;
    std::sort(
        ordered.begin(), ordered.end(), [](const Stretch &a, const Stretch &b) { return a.begin < b.begin; });
    std::vector<TextPiece> pieces;
    std::vector<pugi::xml_node> links;
    int pos = 0;
    for (const Stretch &s : ordered) {
        if (s.span < 0 || s.span >= static_cast<int>(looks.spans.size()) || s.begin < pos || s.length <= 0
            || s.begin + s.length > text.size())
            continue; // overlapping or out of range: the text keeps the base formatting
        const SpanRuns &span = looks.spans[static_cast<std::size_t>(s.span)];
        pieces.push_back({ text.mid(pos, s.begin - pos), looks.baseRun, pugi::xml_node() });
        pieces.push_back({ text.mid(s.begin, s.length), span.formatRun, span.link });
        if (span.link && std::find(links.begin(), links.end(), span.link) == links.end())
            links.push_back(span.link);
        pos = s.begin + s.length;
    }
    pieces.push_back({ text.mid(pos), looks.baseRun, pugi::xml_node() });
    if (places.isEmpty())
        return setParagraphPieces(names, paragraph, std::move(pieces), links, {}, language);

    // Objects placed: their pieces go in, and a field's stretch becomes text of its result.
    std::vector<ObjectUnit> units = objectUnits(names, paragraph);
    struct At
    {
        int pos;
        int object;
        int length;
    };
    std::vector<At> at;
    std::vector<int> cuts { 0, text.size() };
    std::vector<std::pair<int, int>> taken; // field stretches
    for (int i = 0; i < places.size() && i < static_cast<int>(units.size()); ++i) {
        const ObjectPlace &p = places.at(i);
        ObjectUnit &unit = units[static_cast<std::size_t>(i)];
        if (p.begin < 0 || p.begin > text.size() || unit.nodes.empty())
            continue;
        int length = unit.object.kind == InlineObject::Kind::Field ? p.length : 0;
        if (length < 0 || p.begin + length > text.size()
            || std::any_of(taken.begin(), taken.end(), [&](const std::pair<int, int> &t) {
                   return p.begin < t.second && t.first < p.begin + length;
               }))
            length = 0;
        if (length > 0) {
            taken.push_back({ p.begin, p.begin + length });
            unit.live = true;
            cuts.push_back(p.begin + length);
        }
        at.push_back({ p.begin, i, length });
        cuts.push_back(p.begin);
    }
    // At one place: marks and fields keeping their result first, in order, then a field whose stretch
    // starts there.
    std::stable_sort(at.begin(), at.end(), [](const At &a, const At &b) {
        return a.pos != b.pos ? a.pos < b.pos : (a.length > 0) < (b.length > 0);
    });
    std::vector<std::pair<int, const TextPiece *>> starts; // where each text piece begins
    int offset = 0;
    for (const TextPiece &piece : pieces) {
        starts.push_back({ offset, &piece });
        cuts.push_back(offset);
        offset += piece.text.size();
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // An object inside a link's stretch goes into the link, which stays one hyperlink: a mark with
    // the link's words on both sides, a field whose result is the link's words or some of them.
    // Whether node stands inside the markup of the unit (a link in a HYPERLINK field's result).
    auto within = [&](pugi::xml_node node, int object) {
        const std::vector<pugi::xml_node> &nodes = units[static_cast<std::size_t>(object)].nodes;
        for (; node && node != paragraph; node = node.parent()) {
            if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
                return true;
        }
        return false;
    };
    auto linkAround = [&](int begin, int length, int object) {
        for (const auto &start : starts) {
            const int b = start.first;
            const int e = b + start.second->text.size();
            if (start.second->link && b <= begin && begin + length <= e
                && (length > 0 ? !within(start.second->link, object) : b < begin && begin < e))
                return start.second->link;
        }
        return pugi::xml_node();
    };
    std::vector<TextPiece> placed;
    std::size_t next = 0;
    auto objectsAt = [&](int position) {
        for (; next < at.size() && at[next].pos <= position; ++next) {
            TextPiece piece;
            piece.object = at[next].object;
            piece.link = linkAround(at[next].pos, at[next].length, at[next].object);
            placed.push_back(piece);
        }
    };
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const int a = cuts[c];
        const int b = cuts[c + 1];
        objectsAt(a);
        const TextPiece *source = nullptr;
        for (const auto &start : starts) {
            if (start.first <= a && !start.second->text.isEmpty())
                source = start.second;
        }
        TextPiece piece { text.mid(a, b - a), source ? source->formatRun : looks.baseRun,
            source ? source->link : pugi::xml_node() };
        for (std::size_t t = 0; t < at.size(); ++t) {
            if (at[t].length > 0 && at[t].pos <= a && a < at[t].pos + at[t].length) {
                const ObjectUnit &unit = units[static_cast<std::size_t>(at[t].object)];
                piece.inField = at[t].object;
                // A link inside the field's result (a HYPERLINK field's) stays there; a link around
                // the field holds the field itself.
                if (!source || !source->link || !within(source->link, at[t].object))
                    piece.link = pugi::xml_node();
                if (unit.resultRun)
                    piece.formatRun = unit.resultRun;
            }
        }
        // Neighbours of one look, link and field are one piece: a link is not split in two.
        if (!placed.empty() && placed.back().object < 0 && placed.back().formatRun == piece.formatRun
            && placed.back().link == piece.link && placed.back().inField == piece.inField)
            placed.back().text += piece.text;
        else
            placed.push_back(piece);
    }
    objectsAt(text.size());
    return setParagraphPieces(names, paragraph, std::move(placed), links, std::move(units), language);
}

} // namespace ooxml::wml
