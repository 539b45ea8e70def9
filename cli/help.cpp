/*
 * Builds the text of --help from one long literal and the program's own tables. Three helpers turn
 * the languages, tiers and story kinds into wrapped or padded lines, and helpText puts them, with
 * the price, the free allowance and the codes of service::DST, in place of the markers %1 to %6.
 * The layout is done by hand: each helper's indents and line ends match the literal around its
 * marker, so a change to one of them has to be made on both sides. No state is kept between calls.
 */
#include "cli/help.h"

#include "engine/report/report.h"
#include "ooxml/storykinds.h"
#include "service/client.h"
#include "service/languages.h"
#include "service/tiers.h"

#include <QLocale>

namespace cli {

namespace {

    // Codes of the service's table of languages, wrapped to fit the help text's column.
    QString languageCodes()
    {
        // The text gets neither an indent before its first code nor a line end after its last,
        // since the line of %1 in helpText already has both.
        QString text;
        // Width used on the current line, without the indent. It is counted apart because text
        // also holds the lines already finished.
        int column = 0;
        for (const service::Language &language : service::languages()) {
            const QString code = QLatin1String(language.code);
            // The 2 is the separator. With two-letter codes a line grows to 2, 6, 10 and so on up
            // to 62, which is sixteen codes; the next would make 62 + 2 + 2 = 66, over 64, and
            // starts a new line. The test on column keeps a break from coming before the first
            // code.
            if (column > 0 && column + code.size() + 2 > 64) {
                // The comma stays at the end of the old line and is not counted, so a full line of
                // 64 is 65 wide with it. The spaces repeat the indent of the line that holds %1.
                text += QStringLiteral(",\n                    ");
                column = 0;
            } else if (column > 0) {
                text += QStringLiteral(", ");
                column += 2;
            }
            text += code;
            column += code.size();
        }
        return text;
    }

    // One line per tier in the order of the table, each with its own line end, which is why %2 has
    // none in the literal.
    QString tierLines()
    {
        QString text;
        for (const service::Tier &tier : service::tiers()) {
            // The widths line up the columns: -9 pads the name on its right, 3 and 5 pad the
            // numbers on their left. A rate of 10 becomes 10 with one space before it, and 6000
            // characters become 6,000, which fills the five places exactly. A wider value is not
            // cut but pushes the rest of its line to the right. The English locale fixes the comma
            // as separator whatever the user's own locale is.
            text += QStringLiteral("  %1 %2 request(s)/s, %3 characters per request\n")
                        .arg(QLatin1String(tier.name), -9)
                        .arg(tier.qps, 3)
                        .arg(QLocale(QLocale::English).toString(tier.maxChars), 5);
        }
        return text;
    }

    // The names --parts takes, from the table of story kinds, in lines under the option's text.
    QString partNameLines()
    {
        // Finished lines go to text, while line holds the one being filled, without its indent, so
        // that its size is the width to measure.
        QString text;
        QString line;
        for (const ooxml::StoryKindInfo &row : ooxml::storyKinds()) {
            const QString name = QLatin1String(row.name);
            // The 1 is the comma before the name. A line of 60 characters still takes a name of 9,
            // as 60 + 1 + 9 is 70; a name of 10 makes 71 and goes to the next line. An empty line
            // takes any name, so a very long one cannot leave a blank line before it.
            if (!line.isEmpty() && line.size() + 1 + name.size() > 70) {
                text += QStringLiteral("                    ") + line + QStringLiteral(",\n");
                line.clear();
            }
            // No space follows the comma, unlike in languageCodes: the names read as a --parts
            // list, which a shell would split at a space.
            line += (line.isEmpty() ? QString() : QStringLiteral(",")) + name;
        }
        // The loop writes a line out only when the next name does not fit, so the last line is
        // still pending here. The line end belongs to the returned text, and %6 in the literal
        // therefore has none.
        return text + QStringLiteral("                    ") + line + QLatin1Char('\n');
    }

} // namespace

// Fills the literal with one call of arg that takes all six strings. Such a call replaces the
// markers in a single pass, so a percent sign inside an inserted text is not read as a marker, as
// it could be in a chain of single calls. The arguments follow the numbers of the markers, not
// their order on the page: %6, the part names, comes before %3 in the text. %3, the price, stands
// in two places and both get the same value.
QString helpText()
{
    // A percent sign followed by a digit is a marker here, so plain text must not contain one. A
    // further inserted text would be %7, with its value as the seventh argument. The values have
    // to be strings already: the price goes through QString::number, which ignores the user's
    // locale, and the free characters through the English locale, which writes 1000000 as
    // 1,000,000. The exit statuses at the end repeat the values of ExitCode by hand, so a change
    // to that enum has to be made here too.
    return QStringLiteral(
        "Usage: docx-translator-cli [OPTIONS] PATH...\n"
        "  or:  docx-translator-cli --classic [--to LANG] [--mode MODE] FILE.docx\n"
        "\n"
        "Translates Word documents, PowerPoint presentations and Excel workbooks through the Baidu\n"
        "Translate general text translation API, with the APPID and secret key of your own account,\n"
        "and saves each as translated-<file name>. The inputs are never written.\n"
        "\n"
        "Each PATH is a Word document (.docx), a PowerPoint presentation (.pptx, .ppsx, .potx), an\n"
        "Excel workbook (.xlsx, .xltx) or a folder: a folder stands for its documents, presentations\n"
        "and workbooks (not those of its subfolders), without Word's ~$ lock files and the\n"
        "translated-* copies of an earlier run; its .docm, .dotx, .dotm, .pptm and .xlsm files are\n"
        "named as skipped. Two documents with the same file name are refused before anything is sent.\n"
        "\n"
        "By default every text a reader sees is translated: the body, tables at any depth, headers,\n"
        "footers, footnotes, endnotes, comments, text boxes, SmartArt, charts, the alternative text\n"
        "of pictures and the document's title, subject, keywords and description; in a presentation,\n"
        "every shape's text on the slides, tables, speaker notes, comments and the text that layouts\n"
        "and masters show on slides; in a workbook, the cells' text, notes and comments, data\n"
        "validation titles and messages, the sheets' page headers and footers, text boxes, charts.\n"
        "A workbook's formulas, numbers, sheet and defined names, validation lists and pivot caches\n"
        "are never translated, nor the cells that a formula compares (the summary counts them).\n"
        "\n"
        "Identical texts are sent once, texts already translated are taken from the cache, and\n"
        "requests are packed up to the tier's characters per request and sent at the tier's rate,\n"
        "all documents through one rate limiter.\n"
        "\n"
        "Options:\n"
        "  --from LANG       source language, or auto (default) to let the service tell\n"
        "  --to LANG         target language (default zh), any of the service's codes:\n"
        "                    %1\n"
        "  --mode LIST       one layout or a comma list of them, each saved from the same run:\n"
        "                    bilingual (default): each translation under its source text;\n"
        "                    single: the translation replaces the source text;\n"
        "                    side-by-side: the body as a table, source left, translation right\n"
        "                    (Word documents only: presentations and workbooks get the others).\n"
        "                    With several, each copy's name shows its layout:\n"
        "                    translated-<name>.side-by-side.docx\n"
        "  --inline-formatting on|off\n"
        "                    on (default): bold, italic, underlined ... words and links are sent\n"
        "                    on their own too and keep their formatting in the translation;\n"
        "                    off: the translation takes the paragraph's main formatting only\n"
        "  --parts LIST      all (default), or a comma list of\n"
        "%6"
        "  --output-dir DIR  where the translated copies go (default: the working directory)\n"
        "  --tier TIER       the account's tier, which sets the pace (default standard; below)\n"
        "  --qps N           requests per second, in place of the tier's\n"
        "  --max-chars N     characters per request, in place of the tier's\n"
        "  --term-base       apply the term base kept in the service's console (needIntervene=1)\n"
        "  --cache FILE      the translation cache\n"
        "                    (default $XDG_CACHE_HOME/docx-translator/translations.sqlite)\n"
        "  --no-cache        neither read nor fill the cache\n"
        "  --overwrite       replace an existing translated copy even when it was changed since\n"
        "                    this tool wrote it (by default such a file is kept, and the new copy\n"
        "                    is saved beside it as translated-<name> (2).docx, (3) ...)\n"
        "  --memory-only     build the copies from the cache alone: nothing is sent and no\n"
        "                    credentials are needed; a paragraph the cache lacks keeps its source\n"
        "                    text, and the summary counts them\n"
        "  --import-tmx FILE store the translation units of a TMX file in the cache before the\n"
        "                    run (PATHs may then be left out): as corrections by a person, unless\n"
        "                    a unit says <prop type=\"x-origin\">machine</prop>; language tags are\n"
        "                    read as the service's codes (en-US as en, zh-TW as cht, und as auto),\n"
        "                    and pairs the service does not offer are counted and skipped\n"
        "  --export-tmx FILE write the cache to a TMX 1.4b file after the run (PATHs may be left\n"
        "                    out): every language pair, or those of --from and --to when given\n"
        "  --dry-run         read the documents and print, per document and in total, the segments,\n"
        "                    the characters to send, the requests, the time at the tier's pace and\n"
        "                    the price; sends nothing, writes nothing, needs no credentials\n"
        "  --price N         CNY per million characters for the dry run's price (default %3)\n"
        "  --report FILE     also write the run's report as JSON: per document its input, outputs,\n"
        "                    result and reason, characters and requests planned and sent, price;\n"
        "                    then the totals (see the README for the fields)\n"
        "  --classic         the desktop window's job on one FILE: body and table paragraphs, --to\n"
        "                    among %5, with the window's requests and pauses\n"
        "  --export-xliff DIR\n"
        "                    review: write DIR/NAME.xlf (XLIFF 1.2) for each document, one unit per\n"
        "                    paragraph to send, the cache's translation as its target; sends\n"
        "                    nothing, needs no credentials\n"
        "  --xliff-form FORM with --export-xliff: review (the default), or omegat for tools that\n"
        "                    translate a present target: every target is its source, and the\n"
        "                    cache's translations go to DIR/NAME.tmx (a project's tm/auto folder)\n"
        "  --import-review   review: the PATHs are corrected .xlf files and edited side-by-side\n"
        "                    documents; each corrected target goes into the cache (one file, one\n"
        "                    transaction), and a report per file names each unit refused; a\n"
        "                    person's translation in the cache is never replaced: a target that\n"
        "                    differs from one is a conflict, listed and kept as the cache has it\n"
        "  --prefer-import   with --import-review or --import-tmx: a conflicting target replaces\n"
        "                    the person's translation in the cache (two review files of one import\n"
        "                    that disagree stay a conflict)\n"
        "  --version         print the version\n"
        "  --help            show this text\n"
        "\n"
        "Tiers:\n"
        "%2"
        "\n"
        "What it costs: the service's published rate is %3 CNY per million characters beyond the\n"
        "account's free allowance; a standard account has %4 free characters a month (the other\n"
        "tiers' allowances are in the service's price list). Only characters sent are charged: a text\n"
        "found in the cache is not sent, so a run that was stopped resumes without paying twice.\n"
        "--dry-run prices every character it would send, since what is left of the allowance cannot\n"
        "be known here.\n"
        "\n"
        "Credentials are read from the environment only, never from the command line:\n"
        "  DOCX_TRANSLATOR_APPID        the APPID of the service account\n"
        "  DOCX_TRANSLATOR_SECRET_KEY   its secret key\n"
        "DOCX_TRANSLATOR_API_BASE replaces the service's base address (for example a proxy).\n"
        "\n"
        "The credentials are checked with a one-word request before the job starts. The summary goes\n"
        "to standard output; progress and messages to standard error, as a bar on a terminal and as\n"
        "plain lines otherwise.\n"
        "\n"
        "Exit status:\n"
        "  0  every document translated and saved (or planned, with --dry-run)\n"
        "  1  a document could not be opened, translated or saved, or the report not written\n"
        "  2  usage error or missing credentials\n"
        "  3  credentials rejected by the service\n"
        "  4  service unreachable\n"
        "  5  the account cannot go on (for example its balance is spent): the documents in\n"
        "     progress are not saved, and those not yet read are not started\n"
        "  6  the cache could not store a translation the service was paid for (a full disk, a\n"
        "     read-only file...): the run stops likewise, and says how much was not kept\n"
        "  130  interrupted (Ctrl-C): likewise; a second Ctrl-C ends the program at once\n")
        .arg(languageCodes(), tierLines(), QString::number(engine::kPricePerMillion),
            QLocale(QLocale::English).toString(engine::kFreeCharacters),
            service::DST.join(QStringLiteral(", ")), partNameLines());
}

} // namespace cli
