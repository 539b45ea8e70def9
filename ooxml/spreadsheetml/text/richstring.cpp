#include "ooxml/spreadsheetml/text/richstring.h"

#include "ooxml/xml.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ooxml::sml {

namespace {

    QString tText(const dml::Names &names, pugi::xml_node parent)
    {
        QString text;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (names.is(c, "t"))
                text += QString::fromUtf8(c.child_value());
        }
        return text;
    }

    // Sets t's text; leading or trailing spaces and line feeds are kept only with xml:space.
    void setT(pugi::xml_node t, const QString &text)
    {
        while (t.first_child())
            t.remove_child(t.first_child());
        t.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
        const bool edges = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
        pugi::xml_attribute space = t.attribute("xml:space");
        if ((edges || text.contains(QLatin1Char('\n'))) && !space)
            t.append_attribute("xml:space").set_value("preserve");
    }

    // What new runs go before: the first phonetic run (withRuns) or the phonetic properties.
    pugi::xml_node phoneticTail(const dml::Names &names, pugi::xml_node item, bool withRuns)
    {
        for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
            if ((withRuns && names.is(c, "rPh")) || names.is(c, "phoneticPr"))
                return c;
        }
        return pugi::xml_node();
    }

    // Adds a run before `before` (appends when null) with a copy of properties and the text.
    void insertRun(const dml::Names &names, pugi::xml_node item, pugi::xml_node before,
        pugi::xml_node properties, const QString &text)
    {
        const std::string r = names.qualified("r");
        pugi::xml_node run
            = before ? item.insert_child_before(r.c_str(), before) : item.append_child(r.c_str());
        if (properties)
            run.append_copy(properties);
        setT(run.append_child(names.qualified("t").c_str()), text);
    }

    // The text cut at the cell's limit, never inside a pair of surrogates.
    QString cutText(const QString &newText, bool *cut)
    {
        QString text = xml::storableText(newText);
        if (cut)
            *cut = text.size() > kCellLimit;
        if (text.size() > kCellLimit) {
            int end = kCellLimit;
            if (text.at(end - 1).isHighSurrogate())
                --end;
            text.truncate(end);
        }
        return text;
    }

    // A run's look as a comparable key: its rPr's children but the font's name, family, character
    // set and scheme, in their order.
    std::string lookOf(const dml::Names &names, pugi::xml_node run)
    {
        struct Writer : pugi::xml_writer
        {
            std::string out;
            void write(const void *data, size_t size) override
            {
                out.append(static_cast<const char *>(data), size);
            }
        } writer;
        for (pugi::xml_node c : run.child(names.qualified("rPr").c_str()).children()) {
            const char *local = xml::localName(c.name());
            if (std::strcmp(local, "rFont") == 0 || std::strcmp(local, "family") == 0
                || std::strcmp(local, "charset") == 0 || std::strcmp(local, "scheme") == 0)
                continue;
            c.print(writer, "", pugi::format_raw);
        }
        return writer.out;
    }

    int letters(const QString &text)
    {
        return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
    }

    // The runs that show text, with where each begins, the base run and the spans' first runs.
    struct Looks
    {
        std::vector<pugi::xml_node> runs;
        pugi::xml_node baseRun;
        QList<Span> spans;
        std::vector<pugi::xml_node> spanRuns;
    };

    Looks readLooks(const dml::Names &names, pugi::xml_node item)
    {
        Looks looks;
        int at = tText(names, item).size(); // a plain t before the runs, which has no look of its own
        std::vector<std::pair<pugi::xml_node, int>> runs;
        std::map<std::string, int> totals;
        std::vector<std::string> order;
        bool anyLetters = false;
        for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
            if (!names.is(c, "r"))
                continue;
            const QString text = tText(names, c);
            if (text.isEmpty())
                continue;
            runs.emplace_back(c, at);
            at += text.size();
            anyLetters = anyLetters || letters(text) > 0;
        }
        for (const auto &[run, begin] : runs) {
            const QString text = tText(names, run);
            const std::string look = lookOf(names, run);
            if (!totals.count(look))
                order.push_back(look);
            totals[look] += anyLetters ? letters(text) : text.size();
        }
        // The look of most letters, the first of them on a tie.
        const auto most = std::max_element(order.begin(), order.end(),
            [&totals](const std::string &a, const std::string &b) { return totals[a] < totals[b]; });
        const std::string base = most == order.end() ? std::string() : *most;
        std::string key;
        for (const auto &[run, begin] : runs) {
            looks.runs.push_back(run);
            const std::string look = lookOf(names, run);
            if (look == base && !looks.baseRun)
                looks.baseRun = run;
            const QString text = tText(names, run);
            if (look == base) {
                key.clear();
                continue;
            }
            if (look != key || looks.spans.isEmpty()
                || looks.spans.last().begin + looks.spans.last().length != begin) {
                looks.spans.append({ begin, 0, QString(), false });
                looks.spanRuns.push_back(run);
                key = look;
            }
            looks.spans.last().length += text.size();
            looks.spans.last().text += text;
        }
        // Spans of whitespace alone are not listed.
        for (int i = looks.spans.size() - 1; i >= 0; --i) {
            if (looks.spans.at(i).text.trimmed().isEmpty()) {
                looks.spans.removeAt(i);
                looks.spanRuns.erase(looks.spanRuns.begin() + i);
            }
        }
        return looks;
    }

    // Adds text before `before` (appends when null) as runs: each stretch in its span's properties,
    // the rest in the base's. offset is where text begins in the new text the stretches refer to.
    void insertRuns(const dml::Names &names, pugi::xml_node item, pugi::xml_node before, const QString &text,
        int offset, const QList<Stretch> &stretches, const std::vector<pugi::xml_node> &spanProperties,
        pugi::xml_node baseProperties)
    {
        int at = 0;
        auto piece = [&](int end, pugi::xml_node properties) {
            if (end > at)
                insertRun(names, item, before, properties, text.mid(at, end - at));
            at = std::max(at, end);
        };
        QList<Stretch> ordered = stretches;
        std::sort(ordered.begin(), ordered.end(),
            [](const Stretch &a, const Stretch &b) { return a.begin < b.begin; });
        for (const Stretch &stretch : ordered) {
            const int begin = stretch.begin - offset;
            const int end = std::min<int>(begin + stretch.length, text.size());
            if (begin < at || end <= begin || stretch.span < 0
                || stretch.span >= static_cast<int>(spanProperties.size()))
                continue; // before the text, or over an earlier stretch: in the base look
            piece(begin, baseProperties);
            piece(end, spanProperties[static_cast<std::size_t>(stretch.span)]);
        }
        piece(text.size(), baseProperties);
    }

} // namespace

QString stringText(const dml::Names &names, pugi::xml_node item)
{
    QString text = tText(names, item);
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "r"))
            text += tText(names, c);
    }
    return text;
}

bool setStringText(const dml::Names &names, pugi::xml_node item, const QString &newText, bool *cut)
{
    const QString text = cutText(newText, cut);
    const QString current = stringText(names, item);
    if (text == current)
        return false;

    pugi::xml_node plain;
    std::vector<pugi::xml_node> runs;
    std::vector<pugi::xml_node> phonetic;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "t") && !plain)
            plain = c;
        else if (names.is(c, "r"))
            runs.push_back(c);
        else if (names.is(c, "rPh"))
            phonetic.push_back(c);
    }
    // A copy, since the run it comes from may go.
    pugi::xml_document holder;
    pugi::xml_node properties;
    for (pugi::xml_node run : runs) {
        if (!tText(names, run).isEmpty()) {
            if (pugi::xml_node rPr = run.child(names.qualified("rPr").c_str()))
                properties = holder.append_copy(rPr);
            break;
        }
    }
    // Runs and phonetic properties come before rPh and phoneticPr.
    pugi::xml_node tail = phoneticTail(names, item, true);

    if (text.startsWith(current) && !current.isEmpty()) {
        if (runs.empty() && plain)
            setT(plain, text);
        else
            insertRun(names, item, tail, properties, text.mid(current.size()));
        return true;
    }
    for (pugi::xml_node node : phonetic) {
        if (tail == node)
            tail = node.next_sibling();
        item.remove_child(node);
    }
    if (runs.empty()) {
        if (!plain)
            plain = tail ? item.insert_child_before(names.qualified("t").c_str(), tail)
                         : item.prepend_child(names.qualified("t").c_str());
        setT(plain, text);
        return true;
    }
    insertRun(names, item, runs.front(), properties, text);
    for (pugi::xml_node run : runs)
        item.remove_child(run);
    if (plain)
        item.remove_child(plain);
    return true;
}

QList<Span> stringSpans(const dml::Names &names, pugi::xml_node item)
{
    return readLooks(names, item).spans;
}

bool setFormattedStringText(
    const dml::Names &names, pugi::xml_node item, const QString &newText, const QList<Stretch> &stretches)
{
    const Looks looks = readLooks(names, item);
    if (looks.runs.empty())
        return setStringText(names, item, newText);
    const QString text = cutText(newText, nullptr);
    const QString current = stringText(names, item);
    if (text == current)
        return false;
    // Copies, since the runs they come from may go.
    pugi::xml_document holder;
    auto copyOf = [&holder, &names](pugi::xml_node run) {
        const pugi::xml_node rPr = run.child(names.qualified("rPr").c_str());
        return rPr ? holder.append_copy(rPr) : pugi::xml_node();
    };
    const pugi::xml_node base = copyOf(looks.baseRun);
    std::vector<pugi::xml_node> spanProperties;
    for (pugi::xml_node run : looks.spanRuns)
        spanProperties.push_back(copyOf(run));
    pugi::xml_node tail = phoneticTail(names, item, true);
    if (text.startsWith(current) && !current.isEmpty()) {
        insertRuns(
            names, item, tail, text.mid(current.size()), current.size(), stretches, spanProperties, base);
        return true;
    }
    // Everything that showed the old text goes, the phonetic runs with it.
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (names.is(c, "t") || names.is(c, "r") || names.is(c, "rPh"))
            old.push_back(c);
    }
    for (pugi::xml_node node : old) {
        if (tail == node)
            tail = node.next_sibling();
        item.remove_child(node);
    }
    tail = phoneticTail(names, item, false);
    insertRuns(names, item, tail, text, 0, stretches, spanProperties, base);
    return true;
}

} // namespace ooxml::sml
