/*
 * Reads the inline formatting of a DrawingML paragraph and writes new text in it. The paragraph's
 * runs, breaks and fields are flattened into items with text offsets, and each run's look and
 * links become string keys; comparing the keys yields the base look and the spans. spans() and
 * objects() report what was found, and setFormattedText() derives it again from the current
 * markup. A stretch's span and a place's index therefore count in the order the two readers list
 * them, which holds only while the paragraph is unchanged in between. When writing, properties are
 * copied first, new nodes go in before a temporary marker, and old nodes are removed last.
 */
#include "ooxml/drawingml/formatting.h"

#include "ooxml/xml.h"

#include <QUuid>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ooxml::dml {

namespace {

    // A child of the paragraph that holds text: a run, a line break or a field.
    struct Item
    {
        enum class Kind { Run, Break, Field };
        pugi::xml_node node;
        Kind kind = Kind::Run;
        // Counted in QString units, a break being one: "ab", a break and "cd" begin at 0, 2 and 3.
        int begin = 0; // in paragraphText()
        QString text;
    };

    // Must collect the same text as paragraphText() does for this node, or the offsets of all
    // later items would drift from it.
    QString itemText(const Names &names, pugi::xml_node node)
    {
        QString text;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (names.is(c, "t"))
                text += QString::fromUtf8(c.child_value());
        }
        return text;
    }

    // A run without text still becomes an item, of length 0, so that a rewrite removes it with the
    // others.
    std::vector<Item> itemsOf(const Names &names, pugi::xml_node paragraph)
    {
        std::vector<Item> items;
        int at = 0;
        for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
            Item item;
            item.node = c;
            item.begin = at;
            if (names.is(c, "r")) {
                item.kind = Item::Kind::Run;
                item.text = itemText(names, c);
            } else if (names.is(c, "fld")) {
                item.kind = Item::Kind::Field;
                item.text = itemText(names, c);
            } else if (names.is(c, "br")) {
                item.kind = Item::Kind::Break;
                item.text = QStringLiteral("\n");
            } else {
                // Other children, such as a:endParaRPr, take up no offset and, not being items,
                // are left alone when the old text goes.
                continue;
            }
            at += item.text.size();
            items.push_back(item);
        }
        return items;
    }

    // The run's links as a key (see linkKey()); empty when it is no link.
    std::string linkOf(const Names &names, pugi::xml_node run)
    {
        // A run without a:rPr passes a null node, whose children are null as well, so its key is
        // empty.
        return linkKey(names, run.child(names.qualified("rPr").c_str()));
    }

    // What a viewer sees of a run's properties, as a comparable key.
    std::string lookOf(const Names &names, pugi::xml_node run)
    {
        static const char *const kAttributes[] = { "b", "i", "u", "strike", "sz", "baseline", "cap" };
        // Pairs by index with kAttributes: the value that looks the same as a missing attribute,
        // so that b="0" and no b give one key. The loop is bounded by kAttributes alone, so a name
        // added there needs its entry here.
        static const char *const kNone[] = { "0", "0", "none", "noStrike", "", "0", "none" };
        const pugi::xml_node properties = run.child(names.qualified("rPr").c_str());
        std::string key;
        for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
            const pugi::xml_attribute a = properties.attribute(kAttributes[i]);
            // Keys follow the order of the array, not of the markup: sz="1800" b="1" gives
            // "b=1;sz=1800;".
            if (a && std::strcmp(a.value(), kNone[i]) != 0 && std::strcmp(a.value(), "false") != 0)
                key += std::string(kAttributes[i]) + '=' + a.value() + ';';
        }
        // Fill and highlight hold their colours in nested elements, so their whole markup goes
        // into the key.
        for (const char *local : { "solidFill", "highlight" }) {
            const pugi::xml_node child = properties.child(names.qualified(local).c_str());
            if (!child)
                continue;
            // pugixml may deliver the output in several pieces, hence the appending.
            struct Writer : pugi::xml_writer
            {
                std::string out;
                void write(const void *data, size_t size) override
                {
                    out.append(static_cast<const char *>(data), size);
                }
            } writer;
            child.print(writer, "", pugi::format_raw);
            key += writer.out + ';';
        }
        return key;
    }

    // Spaces, digits and punctuation do not count, so a long number in another look does not
    // outweigh the words around it.
    int letterCount(const QString &text)
    {
        return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
    }

    struct SpanRuns
    {
        Span span;
        pugi::xml_node formatRun; // the span's first run, whose properties its stretches take
    };

    // The nodes are handles into the paragraph, usable only until their runs are removed.
    struct Looks
    {
        pugi::xml_node baseRun; // null: the paragraph has no run that shows text
        bool wholeLink = false; // every run that shows text is a link
        std::vector<SpanRuns> spans;
    };

    // Goes over the items four times: for the flags, the letters per look, the base run and the
    // spans. With "Press " plain, "OK" bold and " now" plain, plain has 8 letters and bold 2, so
    // plain is the base and "OK" the one span, with begin 6 and length 2.
    Looks readLooks(const Names &names, const std::vector<Item> &items)
    {
        Looks looks;
        // The base: the look of most letters outside links (inside them when all are), else of most
        // characters.
        bool outsideLinks = false;
        bool anyLetters = false;
        bool anyText = false;
        looks.wholeLink = true;
        for (const Item &item : items) {
            if (item.kind != Item::Kind::Run || item.text.isEmpty())
                continue;
            anyText = true;
            const bool link = !linkOf(names, item.node).empty();
            looks.wholeLink = looks.wholeLink && link;
            outsideLinks = outsideLinks || (!link && letterCount(item.text) > 0);
            anyLetters = anyLetters || letterCount(item.text) > 0;
        }
        // The flag started as true, so a paragraph without shown text would otherwise pass for a
        // link.
        looks.wholeLink = looks.wholeLink && anyText;
        std::map<std::string, int> totals;
        // Looks in order of appearance; the map sorts by key and could not settle a tie by
        // position.
        std::vector<std::string> order;
        for (const Item &item : items) {
            if (item.kind != Item::Kind::Run || item.text.isEmpty())
                continue;
            // Links are left out only when there are letters outside them. With "12 " plain and
            // "word" linked there are none, so both runs are counted and the link's look wins by 4
            // to 0.
            if (outsideLinks && !linkOf(names, item.node).empty())
                continue;
            const std::string look = lookOf(names, item.node);
            if (!totals.count(look))
                order.push_back(look);
            // In a paragraph such as "2024 - 2025" every letter count would be 0, so characters
            // decide there.
            totals[look] += anyLetters ? letterCount(item.text) : item.text.size();
        }
        std::string base;
        int best = -1;
        for (const std::string &look : order) {
            // Strictly greater, so that on a tie the look that appears first stays the base.
            if (totals[look] > best) {
                best = totals[look];
                base = look;
            }
        }
        // The first run that was counted and has the base look lends its properties; the test must
        // skip the same links as the count above.
        for (const Item &item : items) {
            if (item.kind == Item::Kind::Run && !item.text.isEmpty()
                && !(outsideLinks && !linkOf(names, item.node).empty()) && lookOf(names, item.node) == base) {
                looks.baseRun = item.node;
                break;
            }
        }

        // Spans: maximal stretches of runs of one link, or of one look other than the base.
        std::string key;
        SpanRuns current;
        int end = 0;
        // Closes the open stretch, if any. An empty key means that none is open, which is also the
        // state while base runs go by.
        auto flush = [&]() {
            if (!key.empty()) {
                current.span.length = end - current.span.begin;
                // A stretch of nothing but white space is no span and gets no index.
                if (!current.span.text.trimmed().isEmpty())
                    looks.spans.push_back(current);
            }
            key.clear();
        };
        for (const Item &item : items) {
            if (item.kind != Item::Kind::Run) {
                flush();
                continue;
            }
            // Runs without text do not end a stretch: two bold runs with an empty one between them
            // stay one span.
            if (item.text.isEmpty())
                continue;
            const std::string link = linkOf(names, item.node);
            const std::string look = lookOf(names, item.node);
            // A link outranks the look, so a link with one bold word remains a single span. The
            // prefixes keep a link's key from ever equalling a look's.
            const std::string itemKey = !link.empty() ? "link:" + link
                : look == base                        ? std::string()
                                                      : "look:" + look;
            // A base run comes here every time, closes what was open and leaves the key empty, so
            // what it puts into current is never stored.
            if (itemKey != key || itemKey.empty()) {
                flush();
                key = itemKey;
                current = SpanRuns();
                current.span.begin = item.begin;
                current.span.link = !link.empty();
                current.formatRun = item.node;
            }
            current.span.text += item.text;
            end = item.begin + item.text.size();
        }
        flush();
        return looks;
    }

    // A copy of the run properties of node (an a:rPr, or a:endParaRPr renamed), or a new a:rPr.
    pugi::xml_node propertiesCopy(
        const Names &names, pugi::xml_document &holder, pugi::xml_node properties, bool keepLink)
    {
        // The copy lives in holder, which has to outlive its use. A null source gives an empty
        // element, so callers always have something to tag and copy.
        pugi::xml_node copy = properties ? holder.append_copy(properties)
                                         : holder.append_child(names.qualified("rPr").c_str());
        copy.set_name(names.qualified("rPr").c_str());
        if (!keepLink)
            removeLinks(names, copy);
        return copy;
    }

} // namespace

// The position of a span in this list is the number by which a Stretch refers to it in
// setFormattedText().
QList<Span> spans(const Names &names, pugi::xml_node paragraph)
{
    QList<Span> out;
    for (const SpanRuns &s : readLooks(names, itemsOf(names, paragraph)).spans)
        out.append(s.span);
    return out;
}

// The order matters to callers: setFormattedText() takes places[0] for the first field listed
// here, places[1] for the second.
QList<InlineObject> objects(const Names &names, pugi::xml_node paragraph)
{
    QList<InlineObject> out;
    for (const Item &item : itemsOf(names, paragraph)) {
        if (item.kind != Item::Kind::Field)
            continue;
        InlineObject object;
        object.kind = item.text.isEmpty() ? InlineObject::Kind::Mark : InlineObject::Kind::Field;
        object.begin = item.begin;
        object.length = item.text.size();
        object.text = item.text;
        object.element = QStringLiteral("fld");
        out.append(object);
    }
    return out;
}

bool setFormattedText(const Names &names, pugi::xml_node paragraph, const QString &text,
    const QList<Stretch> &stretches, const QList<ObjectPlace> &places, const TextLanguage &language)
{
    const QString current = paragraphText(names, paragraph);
    // Only the text is compared: with equal text nothing is written, whatever the stretches and
    // places say.
    if (text == current)
        return false;
    const std::vector<Item> items = itemsOf(names, paragraph);
    const Looks looks = readLooks(names, items);
    std::vector<pugi::xml_node> fields;
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Field)
            fields.push_back(item.node);
    }

    // The properties of the new text: the base's, and each span's. Copies, since the runs they come
    // from may go.
    pugi::xml_document holder;
    // Null when the paragraph has none; new nodes are then appended at the end instead of before
    // it.
    const pugi::xml_node end = paragraph.child(names.qualified("endParaRPr").c_str());
    const pugi::xml_node baseSource
        = looks.baseRun ? looks.baseRun.child(names.qualified("rPr").c_str()) : end;
    // The base run can be a link although not all runs are, as with "12 " plain and "word" linked;
    // its link is then taken off, or it would cover all the base text.
    const pugi::xml_node base = propertiesCopy(names, holder, baseSource, looks.wholeLink);
    tagRunProperties(base, language);
    // Filled in the order of looks.spans, so that Stretch::span can index it directly.
    std::vector<pugi::xml_node> spanProperties;
    for (const SpanRuns &s : looks.spans) {
        spanProperties.push_back(
            propertiesCopy(names, holder, s.formatRun.child(names.qualified("rPr").c_str()), true));
        tagRunProperties(spanProperties.back(), language);
    }

    // The bilingual write-back keeps the source's runs and fields and appends the rest; otherwise
    // the new text stands where the old began, and the old goes.
    const bool appending = text.startsWith(current);
    // With "Hello" as current text and "Hello\nHola" as new, writing starts at 5. An empty current
    // text counts as a start too, so everything is appended from 0.
    const int from = appending ? current.size() : 0;
    pugi::xml_node marker;
    if (appending) {
        marker = end ? paragraph.insert_child_before(pugi::node_element, end)
                     : paragraph.append_child(pugi::node_element);
    } else {
        marker = items.empty() ? (end ? paragraph.insert_child_before(pugi::node_element, end)
                                      : paragraph.append_child(pugi::node_element))
                               : paragraph.insert_child_before(pugi::node_element, items.front().node);
    }
    // A fixed point of insertion: each new node goes directly before it, so nodes end up in the
    // order they are written.
    marker.set_name("marker");

    // Writes the text from a up to but not including b, one piece of uniform properties per round.
    // For 0 to 10 with a stretch at 4 of length 3, the pieces are 0-4 base, 4-7 span and 7-10
    // base.
    auto insertRuns = [&](int a, int b) {
        int i = a;
        while (i < b) {
            // The stretch that covers position i (the first one given, when they overlap).
            int span = -1;
            int stop = b;
            for (const Stretch &s : stretches) {
                // A stretch with an unknown span or no length is passed over, and its words come
                // out in the base look.
                if (s.span < 0 || s.span >= int(spanProperties.size()) || s.length <= 0)
                    continue;
                if (s.begin <= i && i < s.begin + s.length) {
                    if (span < 0) {
                        span = s.span;
                        stop = std::min(stop, s.begin + s.length);
                    }
                } else if (s.begin > i) {
                    // A stretch that begins later ends the piece there, and the next round chooses
                    // anew. Each bound lies beyond i, so every round moves forward.
                    stop = std::min(stop, s.begin);
                }
            }
            const pugi::xml_node properties = span >= 0 ? spanProperties.at(std::size_t(span)) : base;
            const QString piece = text.mid(i, stop - i);
            int lineStart = 0;
            // Runs one past the end so that the last line is written too: "a\nb" gives a run, a
            // break and a run, "\n\n" two breaks and no run.
            for (int k = 0; k <= piece.size(); ++k) {
                if (k < piece.size() && piece.at(k) != QLatin1Char('\n'))
                    continue;
                // Done for each line and not for the whole text beforehand, since stretches and
                // places count in the text as given.
                const QString line = xml::storableText(piece.mid(lineStart, k - lineStart));
                if (!line.isEmpty()) {
                    pugi::xml_node run = paragraph.insert_child_before(names.qualified("r").c_str(), marker);
                    run.append_copy(properties);
                    run.append_child(names.qualified("t").c_str())
                        .append_child(pugi::node_pcdata)
                        .set_value(line.toUtf8().constData());
                }
                if (k < piece.size())
                    paragraph.insert_child_before(names.qualified("br").c_str(), marker)
                        .append_copy(properties);
                lineStart = k + 1;
            }
            i = stop;
        }
    };

    // The fields placed in the new text, in the order of their places.
    struct Placing
    {
        // Index into both fields and places, kept because the sorting below changes the order.
        int field;
        int begin;
        int length;
    };
    std::vector<Placing> placing;
    for (int i = 0; i < places.size() && i < int(fields.size()); ++i) {
        // Leaves out -1 and, when appending, places inside the current text, whose fields stay
        // there as they are.
        if (places.at(i).begin >= from && places.at(i).begin <= text.size())
            placing.push_back({ i, places.at(i).begin, places.at(i).length });
    }
    // Stable, so that fields placed at the same position keep their order in the paragraph.
    std::stable_sort(
        placing.begin(), placing.end(), [](const Placing &x, const Placing &y) { return x.begin < y.begin; });
    std::vector<bool> moved(fields.size(), false);
    // How far the new text has been written, as runs or as field results.
    int at = from;
    int copyNumber = 0;
    for (Placing p : placing) {
        // With places at 3 of length 4 and at 5 of length 2, the second becomes 7 of length 0: it
        // follows the first and keeps its source result.
        if (p.begin < at) // overlapping an earlier one: its own result, where that one ends
            p = { p.field, at, 0 };
        p.length = std::max(0, std::min(p.length, int(text.size()) - p.begin));
        insertRuns(at, p.begin);
        const pugi::xml_node source = fields.at(std::size_t(p.field));
        pugi::xml_node field;
        if (appending) {
            // A copy in the translation, the source keeping its own; ids differ, and stay the same
            // from one run to the next.
            field = paragraph.insert_copy_before(source, marker);
            pugi::xml_attribute id = field.attribute("id");
            if (id) {
                // A version 5 UUID depends only on its namespace and name. The old id is the
                // namespace; the counter in the name sets copies within one call apart, and the
                // text those of different translations.
                const QUuid uuid = QUuid::createUuidV5(
                    QUuid(QString::fromUtf8(id.value())), QString::number(++copyNumber) + text);
                id.set_value(uuid.toString().toUpper().toUtf8().constData());
            }
        } else {
            field = paragraph.insert_move_before(source, marker);
            // The moved node is still the one in items, so without this mark the clean-up below
            // would remove it from its new place.
            moved[std::size_t(p.field)] = true;
        }
        // At length 0 the field keeps the result and language it came with.
        if (p.length > 0) {
            pugi::xml_node t = field.child(names.qualified("t").c_str());
            if (!t)
                t = field.append_child(names.qualified("t").c_str());
            while (t.first_child())
                t.remove_child(t.first_child());
            t.append_child(pugi::node_pcdata)
                .set_value(xml::storableText(text.mid(p.begin, p.length)).toUtf8().constData());
            tagRunProperties(field.child(names.qualified("rPr").c_str()), language);
        }
        at = p.begin + p.length;
    }
    // What follows the last field, or the whole new text when no field was placed.
    insertRuns(at, text.size());

    if (!appending) {
        // The old text goes; a field placed nowhere (-1) stays where it stands.
        for (const Item &item : items) {
            if (item.kind == Item::Kind::Field) {
                const auto index
                    = std::size_t(std::find(fields.begin(), fields.end(), item.node) - fields.begin());
                // A field without an entry in places, or placed beyond the end of the text, goes
                // too. One that stays ends up behind the new text, which was inserted before the
                // first item.
                const bool stays = int(index) < places.size() && places.at(int(index)).begin < 0;
                if (moved.at(index) || stays)
                    continue;
            }
            paragraph.remove_child(item.node);
        }
    }
    paragraph.remove_child(marker);
    return true;
}

} // namespace ooxml::dml
