/*
 * Builds small office documents in memory and writes them to a folder, together with the words and
 * page counts that a test can expect from them. The builders put XML parts together as text,
 * StoredZip packs the parts into an archive, and Write puts the bytes on disk. The parts of a
 * package refer to each other by path and by relationship id, so a part that is renamed or moved
 * in its list must be changed wherever it is named. The PDF sample is different: Ghostscript makes
 * it from PostScript, so it needs Ghostscript installed.
 */
#include "tolvery/testdocs/TestDocuments.h"

#include "rendition/Ghostscript.h"

#include <QtCore/QFile>

#include <zlib.h>

namespace tolverytest {
namespace {

void Put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

// ZIP numbers are stored low byte first, so the low half goes out before the high one: 0x04034b50
// becomes the bytes 50 4B 03 04, which begin with "PK".
void Put32(QByteArray& out, quint32 value)
{
    Put16(out, quint16(value & 0xFFFF));
    Put16(out, quint16(value >> 16));
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const QByteArray kRelsType = "application/vnd.openxmlformats-package.relationships+xml";
const QByteArray kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The ids are rId1, rId2 and so on in the order of the list, and callers write these ids into
// their XML by hand, so reordering a list breaks them. A type is given by its last word and
// completed with kRelBase. Targets are relative to the folder of the part that owns the
// relationships, hence the "../" in Pptx.
QByteArray Relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget)
{
    QByteArray xml = kXmlHead;
    xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const auto& [type, target] : typeAndTarget)
        xml += "<Relationship Id=\"rId" + QByteArray::number(id++) + "\" Type=\"" + kRelBase + type + "\" Target=\""
            + target + "\"/>";
    return xml + "</Relationships>";
}

// The two defaults cover parts by extension; a part with a type of its own needs an override. Part
// names begin with "/" here, while the entry names in the archive don't.
QByteArray ContentTypes(const std::vector<std::pair<QByteArray, QByteArray>>& partAndType)
{
    QByteArray xml = kXmlHead;
    xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"" + kRelsType + "\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const auto& [part, type] : partAndType)
        xml += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    return xml + "</Types>";
}

// Two pages: the style "Break" puts a page break before the last heading. The table's words let a
// test check that cell text is rendered too.
QByteArray Odt()
{
    const QByteArray content = QByteArray(kXmlHead)
        + "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
          "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
          "<office:automatic-styles><style:style style:name=\"Break\" style:family=\"paragraph\">"
          "<style:paragraph-properties fo:break-before=\"page\"/></style:style></office:automatic-styles>"
          "<office:body><office:text>"
          "<text:h text:outline-level=\"1\">Lighthouse keeping handbook</text:h>"
          "<text:p>Beacon maintenance schedule</text:p>"
          "<table:table table:name=\"Parts\"><table:table-column table:number-columns-repeated=\"2\"/>"
          "<table:table-row><table:table-cell><text:p>Wick</text:p></table:table-cell>"
          "<table:table-cell><text:p>Lens</text:p></table:table-cell></table:table-row>"
          "<table:table-row><table:table-cell><text:p>Oil</text:p></table:table-cell>"
          "<table:table-cell><text:p>Brass</text:p></table:table-cell></table:table-row></table:table>"
          "<text:h text:style-name=\"Break\" text:outline-level=\"1\">Storm procedures appendix</text:h>"
          "</office:text></office:body></office:document-content>";
    const QByteArray manifest = QByteArray(kXmlHead)
        + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
          "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
          "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
          "</manifest:manifest>";
    // OpenDocument wants "mimetype" as the first entry, uncompressed, so that the type can be read
    // at a fixed place. StoredZip keeps the order of the list and compresses nothing, so this
    // entry must stay first.
    return StoredZip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"META-INF/manifest.xml", manifest},
                      {"content.xml", content}});
}

// The page break is a run of its own ahead of the text, so the text itself starts the new page.
// Text and style go into the XML unescaped: a "&" or "<" in them would break the document.
QByteArray WordParagraph(const QByteArray& text, const QByteArray& style = {}, bool pageBreakBefore = false)
{
    QByteArray xml = "<w:p>";
    if (!style.isEmpty())
        xml += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    if (pageBreakBefore)
        xml += "<w:r><w:br w:type=\"page\"/></w:r>";
    return xml + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

QByteArray Docx(const QByteArray& body)
{
    const QByteArray document = QByteArray(kXmlHead)
        + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body
        + "</w:body></w:document>";
    return StoredZip(
        {{"[Content_Types].xml",
          ContentTypes({{"/word/document.xml",
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}})},
         {"_rels/.rels", Relationships({{"officeDocument", "word/document.xml"}})},
         {"word/document.xml", document}});
}

// Two columns, as the grid and the pairs both say. A Word cell must hold a paragraph, so even an
// empty text goes through WordParagraph.
QByteArray WordTable(const std::vector<std::pair<QByteArray, QByteArray>>& rows)
{
    QByteArray xml = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
                     "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    for (const auto& [left, right] : rows)
        xml += "<w:tr><w:tc>" + WordParagraph(left) + "</w:tc><w:tc>" + WordParagraph(right) + "</w:tc></w:tr>";
    return xml + "</w:tbl>";
}

// The sheet is found through ids: r:id "rId1" in the workbook is the first entry of its
// relationships, which points to sheet1.xml. Text cells are inlineStr, so no shared string part is
// needed; 42 and 17 are plain numbers.
QByteArray Xlsx()
{
    const QByteArray sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    const QByteArray bookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray workbook = QByteArray(kXmlHead) + "<workbook " + ns
        + "><sheets><sheet name=\"Ledger\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const auto text = [](const char* ref, const char* value) {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
    };
    const QByteArray sheet = QByteArray(kXmlHead) + "<worksheet " + ns + "><sheetData>"
        + "<row r=\"1\">" + text("A1", "Inventory ledger") + "</row>"
        + "<row r=\"2\">" + text("A2", "Anchor") + "<c r=\"B2\"><v>42</v></c></row>"
        + "<row r=\"3\">" + text("A3", "Rope") + "<c r=\"B3\"><v>17</v></c></row>"
        + "</sheetData></worksheet>";
    return StoredZip({{"[Content_Types].xml", ContentTypes({{"/xl/workbook.xml", bookType},
                                                           {"/xl/worksheets/sheet1.xml", sheetType}})},
                      {"_rels/.rels", Relationships({{"officeDocument", "xl/workbook.xml"}})},
                      {"xl/workbook.xml", workbook},
                      {"xl/_rels/workbook.xml.rels", Relationships({{"worksheet", "worksheets/sheet1.xml"}})},
                      {"xl/worksheets/sheet1.xml", sheet}});
}

// One slide per pair, each with two text boxes. The presentation points to the master and the
// slides, a slide to the layout, and master and layout to each other. Lists that depend on the
// number of slides are filled in the loop and written after it.
QByteArray Pptx(const std::vector<std::pair<QByteArray, QByteArray>>& slides)
{
    const QByteArray ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    // The id also sets the height on the slide: id 2 gives y = 2457200 and id 3 gives 3457200.
    // With boxes 900000 high they don't overlap. Id 1 is taken by the group in tree, so shapes
    // start at 2.
    const auto shape = [](const QByteArray& text, int id) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"Text" + QByteArray::number(id)
            + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\""
            + QByteArray::number(457200 + id * 1000000)
            + "\"/><a:ext cx=\"8000000\" cy=\"900000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
              "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"2800\"/><a:t>"
            + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    const auto tree = [](const QByteArray& inner) {
        return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr/>" + inner + "</p:spTree></p:cSld>";
    };
    const QByteArray pml = "application/vnd.openxmlformats-officedocument.presentationml.";
    std::vector<std::pair<QByteArray, QByteArray>> types{
        {"/ppt/presentation.xml", pml + "presentation.main+xml"},
        {"/ppt/slideMasters/slideMaster1.xml", pml + "slideMaster+xml"},
        {"/ppt/slideLayouts/slideLayout1.xml", pml + "slideLayout+xml"}};
    std::vector<std::pair<QByteArray, QByteArray>> presentationRels{{"slideMaster", "slideMasters/slideMaster1.xml"}};
    QByteArray slideIds;
    std::vector<std::pair<QString, QByteArray>> entries;
    for (size_t i = 0; i < slides.size(); ++i) {
        const QByteArray number = QByteArray::number(int(i) + 1);
        types.emplace_back("/ppt/slides/slide" + number + ".xml", pml + "slide+xml");
        presentationRels.emplace_back("slide", "slides/slide" + number + ".xml");
        // The master comes first in presentationRels and takes rId1, so slide i takes rId(i + 2):
        // the first slide is slide1.xml with id 256 and rId2. 256 is the lowest slide id that the
        // format allows.
        slideIds += "<p:sldId id=\"" + QByteArray::number(256 + int(i)) + "\" r:id=\"rId" + QByteArray::number(int(i) + 2)
            + "\"/>";
        entries.emplace_back("ppt/slides/slide" + number + ".xml",
                             QByteArray(kXmlHead) + "<p:sld " + ns + ">"
                                 + tree(shape(slides[i].first, 2) + shape(slides[i].second, 3)) + "</p:sld>");
        entries.emplace_back("ppt/slides/_rels/slide" + number + ".xml.rels",
                             Relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    }
    entries.emplace_back("[Content_Types].xml", ContentTypes(types));
    entries.emplace_back("_rels/.rels", Relationships({{"officeDocument", "ppt/presentation.xml"}}));
    entries.emplace_back("ppt/presentation.xml",
                         QByteArray(kXmlHead) + "<p:presentation " + ns
                             + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                               "<p:sldIdLst>" + slideIds
                             + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
                               "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>");
    entries.emplace_back("ppt/_rels/presentation.xml.rels", Relationships(presentationRels));
    entries.emplace_back(
        "ppt/slideMasters/slideMaster1.xml",
        QByteArray(kXmlHead) + "<p:sldMaster " + ns + ">" + tree({})
            + "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
              "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
              "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
              "</p:sldLayoutIdLst></p:sldMaster>");
    entries.emplace_back("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                         Relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    entries.emplace_back("ppt/slideLayouts/slideLayout1.xml",
                         QByteArray(kXmlHead) + "<p:sldLayout " + ns + ">" + tree({}) + "</p:sldLayout>");
    entries.emplace_back("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                         Relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}}));
    return StoredZip(entries);
}

// One page per string. The words stand in a PostScript string between parentheses and aren't
// escaped, so they must hold no backslash or unpaired parenthesis, and only Latin-1 characters.
QByteArray PostScriptPages(const QStringList& pages)
{
    QByteArray ps = "%!PS-Adobe-3.0\n";
    for (const QString& words : pages)
        ps += "/Helvetica findfont 24 scalefont setfont 72 700 moveto (" + words.toLatin1() + ") show showpage\n";
    return ps;
}

} // namespace

// Writes header, name and data per entry, then the central directory, then the end record. The
// directory is collected alongside, as it repeats the headers and adds their offsets. For
// {"a.txt", "alpha"} and {"dir/b.xml", "<b/>"} the entries take 30 + 5 + 5 = 40 and 30 + 9 + 4 =
// 43 bytes, so the directory starts at 83. Its records are 46 bytes plus the name. Sizes and
// offsets have 32 bits, the number of entries 16.
QByteArray StoredZip(const std::vector<std::pair<QString, QByteArray>>& entries)
{
    QByteArray out;
    QByteArray central;
    for (const auto& [name, data] : entries) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // Taken before the header is appended, since the directory must point to the header and
        // not to the data.
        const quint32 offset = quint32(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0); // stored
        Put16(out, 0);
        // The date field: month 1 in bits 5 to 8 and day 1 in the low five bits. Zero would mean
        // month 0 and day 0.
        Put16(out, 0x21);
        Put32(out, crc);
        // Compressed and uncompressed size, equal because the data is stored as it is.
        Put32(out, quint32(data.size()));
        Put32(out, quint32(data.size()));
        Put16(out, quint16(fileName.size()));
        Put16(out, 0);
        out += fileName;
        out += data;

        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, quint32(data.size()));
        Put32(central, quint32(data.size()));
        Put16(central, quint16(fileName.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += fileName;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in an
    // archive of one piece.
    Put16(out, quint16(entries.size()));
    Put16(out, quint16(entries.size()));
    Put32(out, quint32(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// Returns what was written, in the order of the table, with the PDF last. The first failure gives
// an empty list, though files written before it stay in the folder.
std::vector<TestDocument> WriteTestDocuments(const QString& folder)
{
    const QByteArray docxBody = WordParagraph("Orchard survey results", "Heading1")
        + WordParagraph("Harvest counted by variety") + WordTable({{"Pear", "Quince"}, {"Medlar", "Damson"}})
        + WordParagraph("Pruning calendar appendix", "Heading1", true);
    const std::vector<std::pair<TestDocument, QByteArray>> documents{
        {{"handbook.odt", {"Lighthouse keeping handbook", "Beacon maintenance schedule", "Wick", "Brass",
                           "Storm procedures appendix"}, 2},
         Odt()},
        {{"orchard.docx", {"Orchard survey results", "Harvest counted by variety", "Quince", "Damson",
                           "Pruning calendar appendix"}, 2},
         Docx(docxBody)},
        {{"ledger.xlsx", {"Inventory ledger", "Anchor", "Rope", "42"}, 1}, Xlsx()},
        {{"harbour.pptx", {"Harbour lighthouse report", "Beacon inspected", "Second slide tide"}, 2},
         Pptx({{"Harbour lighthouse report", "Beacon inspected"}, {"Second slide tide", "Keeper notes"}})},
        {{"notes.txt", {"Plain notes about tides", "Second line of words"}, 1},
         "Plain notes about tides\nSecond line of words\n"},
    };
    std::vector<TestDocument> written;
    for (const auto& [document, bytes] : documents) {
        if (!Write(folder + u'/' + document.name, bytes))
            return {};
        written.push_back(document);
    }
    const QStringList pdfPages{"Almanac page one", "Almanac page two", "Almanac page three"};
    const QString ps = folder + QStringLiteral("/almanac.ps");
    // The || makes Ghostscript run only after the PostScript is on disk. Its success code is 1.
    // The PostScript is removed afterwards, as it isn't one of the documents returned.
    if (!Write(ps, PostScriptPages(pdfPages))
        || GsConvertFile(psu_FindGhostscript(), QStringLiteral("pdfwrite"), ps, folder + QStringLiteral("/almanac.pdf")) != 1)
        return {};
    QFile::remove(ps);
    written.push_back({"almanac.pdf", pdfPages, 3});
    return written;
}

QString WriteBrokenDocument(const QString& folder)
{
    const QString path = folder + QStringLiteral("/broken.docx");
    QByteArray bytes = Docx(WordParagraph("never seen"));
    // 40 bytes are the first local header (30) and ten characters of the name
    // "[Content_Types].xml". The file still begins like a ZIP archive but has no central
    // directory, so it can't be opened as one.
    bytes.truncate(40);
    return Write(path, bytes) ? path : QString();
}

QString WriteLongDocument(const QString& folder, int pages)
{
    QByteArray body;
    for (int page = 1; page <= pages; ++page) {
        // The break comes before every chapter but the first, so there is no blank page in front:
        // pages = 3 gives two breaks and three chapters. With pages below 1 the loop doesn't run
        // and the body is empty.
        body += WordParagraph("Chapter " + QByteArray::number(page), "Heading1", page > 1);
        body += WordParagraph("The tide tables of chapter " + QByteArray::number(page)
                              + " list the harbour's high and low water for every day of the season.");
    }
    const QString path = folder + QStringLiteral("/long.docx");
    return Write(path, Docx(body)) ? path : QString();
}

} // namespace tolverytest
