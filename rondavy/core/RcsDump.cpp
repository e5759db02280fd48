/*
 * Writes a tree of resource items as text, laid out by a format name. DumpResourceItems opens the
 * output, passes it to DumpList and returns what finish() reports. DumpList walks the siblings in
 * list order and calls itself for an item's children before going on, so they stand right after
 * their parent. MC and MTX entries are built by FillTemplate.
 */
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsSourceText.h"

#include "Common/text/PrintfFormat.h"

// Goes over the template once and never rescans what it inserted, so a placeholder character
// inside name or value stays as it is. Only the first of each placeholder is filled; a later one
// is copied unchanged.
QString FillTemplate(const QString& tmpl, const QString& name, const QString& value)
{
    QString out;
    out.reserve(tmpl.size() + name.size() + value.size());
    bool nameDone = false, valueDone = false;
    for (const QChar c : tmpl) {
        if (c == kTemplateName && !nameDone) {
            out += name;
            nameDone = true;
        } else if (c == kTemplateValue && !valueDone) {
            out += value;
            valueDone = true;
        } else {
            out += c;
        }
    }
    return out;
}

static bool IsRcGroup(const RcsLink& item)
{
    return item.strSection == u"ICON" || item.strSection == u"BITMAP" || item.strSection == u"CURSOR";
}

static void DumpList(const RcsList& list, const QString& format, RcsAnsiOutput& out)
{
    const bool rc = format == u"RC";
    const bool ini = format == u"INI" || format == u"IPS";
    for (const RcsLink* item = list.head(); item; item = item->pNext) {
        if (rc) {
            if (!IsRcGroup(*item)) {
                QString line = FormatText("%s, , %s, %s, %s, %s\n", item->strSection, item->strValue, item->strKind,
                                          item->strDetail, item->strSource);
                // With only section S and source X set, the line "S, , , , , X" becomes "S X". The
                // longer run has to go first: the shorter pattern would take just part of it and
                // leave "S , , X".
                line.replace(QStringLiteral(", , , , ,"), QStringLiteral(""));
                line.replace(QStringLiteral(", , ,"), QStringLiteral(""));
                out += line;
            }
        } else if (format == u"MC") {
            if (!item->strSection.isEmpty())
                out += item->strSection + u'=' + item->strId + QStringLiteral("\n\n");
            else
                out += FillTemplate(item->strDetail, item->strId, item->strValue) + u'\n';
        } else if (format == u"MTX") {
            if (!item->strSection.isEmpty() && item->strId.isEmpty())
                out += item->strSection + QStringLiteral("\n\n");
            else
                out += FillTemplate(item->strDetail, item->strId, item->strValue);
        } else if (ini) {
            // An item whose id equals its section, case aside, is written as a heading, with a
            // blank line before it.
            if (item->strSection.compare(item->strId, Qt::CaseInsensitive) == 0)
                out += u'\n' + item->strSection + u'\n';
            else
                out += item->strId + u'=' + item->strValue + u'\n';
        } else {
            // The six strings joined by ", ": put in one by one, as a line of every item of a
            // large file is made here.
            const QString separator = QStringLiteral(", ");
            for (const QString* text : {&item->strSection, &item->strId, &item->strValue, &item->strKind,
                                        &item->strDetail}) {
                out += *text;
                out += separator;
            }
            out += item->strSource;
            out += u'\n';
        }
        if (item->nChildren > 0 && item->children) {
            // An icon, bitmap or cursor item got no line of its own above, so its children stand
            // between blank lines, not in a BEGIN and END block.
            if (rc && !IsRcGroup(*item)) {
                out += QStringLiteral("BEGIN\n");
                DumpList(*item->children, format, out);
                out += QStringLiteral("END\n\n");
            } else {
                out += u'\n';
                DumpList(*item->children, format, out);
                out += u'\n';
            }
        }
    }
}

bool DumpResourceItems(const RcsList& list, const QString& path, const QString& formatName)
{
    // Shown by the text compare program, not read by resource tools: plain line feeds.
    RcsAnsiOutput out(path, false, false);
    DumpList(list, formatName, out);
    return out.finish();
}
