#include "platform/FileVersion.h"

#include "PathEncoding.h"

#include <QtCore/QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr quint16 kDosSignature = 0x5A4D;          // "MZ"
constexpr quint16 kPe32Magic = 0x10B;
constexpr quint16 kPe32PlusMagic = 0x20B;
constexpr quint32 kResourceDirectoryIndex = 2;
constexpr quint32 kResourceTypeVersion = 16;
constexpr quint32 kVersionResourceId = 1;
constexpr quint32 kHighBit = 0x80000000;
constexpr quint32 kFixedInfoSignature = 0xFEEF04BD;
constexpr qsizetype kFixedInfoSize = 52;
constexpr quint32 kSectionHeaderSize = 40;
// A version block's length is a 16-bit word, so a version resource is never longer.
constexpr quint32 kMaxVersionResource = 0xFFFF;

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

/// Where the bytes of an image come from.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    /// The length bytes at offset; false unless all of them are in the image.
    virtual bool read(quint64 offset, quint32 length, QByteArray& out) = 0;
};

class MemorySource : public ImageSource {
public:
    explicit MemorySource(const QByteArray& image) : m_image(image) {}

    bool read(quint64 offset, quint32 length, QByteArray& out) override
    {
        const quint64 size = quint64(m_image.size());
        if (offset > size || length > size - offset)
            return false;
        out = m_image.mid(qsizetype(offset), qsizetype(length));
        return true;
    }

private:
    const QByteArray& m_image;
};

// Reads with pread so that a file of any size costs only the few blocks the walk visits.
// Only regular files: opening a FIFO for a version must not hang the caller.
class FileSource : public ImageSource {
public:
    explicit FileSource(const QString& path)
    {
        m_fd = ::open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = quint64(st.st_size);
        } else if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool read(quint64 offset, quint32 length, QByteArray& out) override
    {
        if (m_fd < 0 || offset > m_size || length > m_size - offset)
            return false;
        out.resize(qsizetype(length));
        quint32 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_fd, out.data() + done, length - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;   // an error, or the file was cut short meanwhile
            done += quint32(got);
        }
        return true;
    }

private:
    int m_fd = -1;
    quint64 m_size = 0;
};

struct Section {
    quint32 virtualAddress = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

/// The parts of a PE image the resource walk needs.
class PeImage {
public:
    explicit PeImage(ImageSource& source) : m_source(source) {}

    /// Reads the headers and the section table. False when this is not a PE image or it has
    /// no resources.
    bool load();
    /// The bytes of the version resource.
    bool versionResource(QByteArray& data);

private:
    struct DirectoryEntry {
        quint32 name = 0;     // an id, or a name's offset with the high bit set
        quint32 target = 0;   // a subdirectory's offset with the high bit set, else a data entry's
    };

    bool readRva(quint64 rva, quint32 length, QByteArray& out);
    bool readDirectory(quint32 offset, QList<DirectoryEntry>& entries);

    ImageSource& m_source;
    QList<Section> m_sections;
    quint32 m_resourceRva = 0;
};

bool PeImage::load()
{
    QByteArray dos;
    if (!m_source.read(0, 64, dos) || u16(dos, 0) != kDosSignature)
        return false;
    const quint64 peOffset = u32(dos, 0x3C);
    QByteArray fileHeader;
    if (!m_source.read(peOffset, 24, fileHeader) || !fileHeader.startsWith(QByteArray("PE\0\0", 4)))
        return false;
    const quint32 sectionCount = u16(fileHeader, 6);
    const quint32 optionalSize = u16(fileHeader, 20);

    QByteArray optional;
    if (!m_source.read(peOffset + 24, optionalSize, optional) || optional.size() < 2)
        return false;
    qsizetype countAt = 0;
    qsizetype directoriesAt = 0;
    if (u16(optional, 0) == kPe32Magic) {
        countAt = 92;
        directoriesAt = 96;
    } else if (u16(optional, 0) == kPe32PlusMagic) {
        countAt = 108;
        directoriesAt = 112;
    } else {
        return false;
    }
    const qsizetype resourceAt = directoriesAt + 8 * kResourceDirectoryIndex;
    if (optional.size() < resourceAt + 8 || u32(optional, countAt) <= kResourceDirectoryIndex)
        return false;
    m_resourceRva = u32(optional, resourceAt);
    if (m_resourceRva == 0)
        return false;

    QByteArray table;
    if (!m_source.read(peOffset + 24 + optionalSize, sectionCount * kSectionHeaderSize, table))
        return false;
    for (quint32 i = 0; i < sectionCount; ++i) {
        const qsizetype at = qsizetype(i * kSectionHeaderSize);
        Section section;
        section.virtualAddress = u32(table, at + 12);
        section.rawSize = u32(table, at + 16);
        section.rawOffset = u32(table, at + 20);
        m_sections.append(section);
    }
    return true;
}

bool PeImage::readRva(quint64 rva, quint32 length, QByteArray& out)
{
    for (const Section& section : m_sections) {
        if (rva < section.virtualAddress)
            continue;
        const quint64 into = rva - section.virtualAddress;
        if (into + length <= section.rawSize)
            return m_source.read(quint64(section.rawOffset) + into, length, out);
    }
    return false;
}

bool PeImage::readDirectory(quint32 offset, QList<DirectoryEntry>& entries)
{
    entries.clear();
    const quint64 rva = quint64(m_resourceRva) + offset;
    QByteArray head;
    if (!readRva(rva, 16, head))
        return false;
    const quint32 count = quint32(u16(head, 12)) + u16(head, 14);
    QByteArray raw;
    if (!readRva(rva + 16, count * 8, raw))
        return false;
    for (quint32 i = 0; i < count; ++i)
        entries.append({u32(raw, qsizetype(i * 8)), u32(raw, qsizetype(i * 8 + 4))});
    return true;
}

// The walk has the fixed three levels type → name → language, so a directory that points
// back at itself cannot make it loop.
bool PeImage::versionResource(QByteArray& data)
{
    QList<DirectoryEntry> entries;
    if (!readDirectory(0, entries))
        return false;
    quint32 typeDirectory = 0;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == kResourceTypeVersion && (entry.target & kHighBit))
            typeDirectory = entry.target;
    }
    if (!typeDirectory || !readDirectory(typeDirectory & ~kHighBit, entries) || entries.isEmpty())
        return false;

    // The resource is named 1; a file that numbers it otherwise still has its first one read.
    DirectoryEntry name = entries.first();
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == kVersionResourceId) {
            name = entry;
            break;
        }
    }
    if (!(name.target & kHighBit) || !readDirectory(name.target & ~kHighBit, entries) || entries.isEmpty())
        return false;
    const DirectoryEntry language = entries.first();
    if (language.target & kHighBit)
        return false;

    QByteArray dataEntry;
    if (!readRva(quint64(m_resourceRva) + language.target, 16, dataEntry))
        return false;
    const quint32 length = qMin(u32(dataEntry, 4), kMaxVersionResource);
    return length >= 6 && readRva(u32(dataEntry, 0), length, data);
}

// ---- the version resource: nested blocks of length, value length, type, key, value ----

qsizetype align4(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

struct Block {
    QString key;
    quint16 type = 0;           // 1: the value is text
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    qsizetype childrenStart = 0;
    qsizetype end = 0;
};

/// Reads the UTF-16 text from at up to its NUL or limit; next (when given) is the offset
/// after the NUL. False when no NUL comes before limit.
bool readText(const QByteArray& data, qsizetype at, qsizetype limit, QString& text, qsizetype* next = nullptr)
{
    text.clear();
    for (; at + 2 <= limit; at += 2) {
        const quint16 unit = u16(data, at);
        if (unit == 0) {
            if (next)
                *next = at + 2;
            return true;
        }
        text += QChar(unit);
    }
    return false;
}

/// The block at offset at, which must end by limit. Offsets are from the start of the
/// resource, which is where the alignment of the format counts from.
bool readBlock(const QByteArray& data, qsizetype at, qsizetype limit, Block& block)
{
    if (at + 6 > limit)
        return false;
    const quint16 length = u16(data, at);
    if (length < 6)
        return false;
    block.end = qMin<qsizetype>(at + length, limit);
    const quint16 valueLength = u16(data, at + 2);
    block.type = u16(data, at + 4);
    qsizetype afterKey = 0;
    if (!readText(data, at + 6, block.end, block.key, &afterKey))
        return false;
    block.valueStart = qMin(align4(afterKey), block.end);
    const qsizetype valueBytes = block.type == 1 ? qsizetype(valueLength) * 2 : qsizetype(valueLength);
    block.valueEnd = qMin(block.valueStart + valueBytes, block.end);
    block.childrenStart = qMin(align4(block.valueEnd), block.end);
    return true;
}

/// The child blocks of parent, up to the first that does not read.
QList<Block> children(const QByteArray& data, const Block& parent)
{
    QList<Block> result;
    qsizetype at = parent.childrenStart;
    Block child;
    // Each child is at least 6 bytes long, so every round moves on.
    while (readBlock(data, at, parent.end, child)) {
        result.append(child);
        at = align4(child.end);
    }
    return result;
}

bool sameKey(const QString& key, const char* wanted)
{
    return key.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

void readStringFileInfo(const QByteArray& data, const Block& block, FileVersionInfo& info)
{
    for (const Block& tableBlock : children(data, block)) {
        VersionStringTable table;
        table.key = tableBlock.key;
        for (const Block& string : children(data, tableBlock)) {
            // Writers disagree on whether the value length counts bytes or characters, so
            // the text runs to its NUL within the block.
            QString value;
            if (string.valueEnd > string.valueStart)
                readText(data, string.valueStart, string.end, value);
            table.strings.append({string.key, value});
        }
        info.stringTables.append(table);
    }
}

void readVarFileInfo(const QByteArray& data, const Block& block, FileVersionInfo& info)
{
    for (const Block& var : children(data, block)) {
        if (!sameKey(var.key, "Translation"))
            continue;
        for (qsizetype at = var.valueStart; at + 4 <= var.valueEnd; at += 4)
            info.translations.append({u16(data, at), u16(data, at + 2)});
    }
}

bool parseVersionResource(const QByteArray& data, FileVersionInfo& info)
{
    Block root;
    if (!readBlock(data, 0, data.size(), root) || !sameKey(root.key, "VS_VERSION_INFO"))
        return false;
    if (root.valueEnd - root.valueStart >= kFixedInfoSize && u32(data, root.valueStart) == kFixedInfoSignature) {
        info.hasFixedInfo = true;
        info.fileVersionMS = u32(data, root.valueStart + 8);
        info.fileVersionLS = u32(data, root.valueStart + 12);
        info.productVersionMS = u32(data, root.valueStart + 16);
        info.productVersionLS = u32(data, root.valueStart + 20);
    }
    for (const Block& child : children(data, root)) {
        if (sameKey(child.key, "StringFileInfo"))
            readStringFileInfo(data, child, info);
        else if (sameKey(child.key, "VarFileInfo"))
            readVarFileInfo(data, child, info);
    }
    return true;
}

bool readInfo(ImageSource& source, FileVersionInfo& info)
{
    info = FileVersionInfo();
    PeImage image(source);
    QByteArray resource;
    if (!image.load() || !image.versionResource(resource))
        return false;
    FileVersionInfo parsed;
    if (!parseVersionResource(resource, parsed))
        return false;
    info = parsed;
    return true;
}

} // namespace

bool FileVersionInfo::stringValue(quint16 language, quint16 codePage, const QString& name, QString& value) const
{
    const QString key = QString::asprintf("%04x%04x", language, codePage);
    for (const VersionStringTable& table : stringTables) {
        if (table.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& string : table.strings) {
            if (string.first.compare(name, Qt::CaseInsensitive) == 0) {
                value = string.second;
                return true;
            }
        }
    }
    return false;
}

bool parseFileVersionInfo(const QByteArray& image, FileVersionInfo& info)
{
    MemorySource source(image);
    return readInfo(source, info);
}

bool readFileVersionInfo(const QString& path, FileVersionInfo& info)
{
    FileSource source(path);
    if (!source.isOpen()) {
        info = FileVersionInfo();
        return false;
    }
    return readInfo(source, info);
}

bool readFileVersion(const QString& path, quint32& versionMS, quint32& versionLS)
{
    FileVersionInfo info;
    if (!readFileVersionInfo(path, info) || !info.hasFixedInfo)
        return false;
    versionMS = info.fileVersionMS;
    versionLS = info.fileVersionLS;
    return true;
}

bool readProductVersion(const QString& path, quint32& versionMS, quint32& versionLS)
{
    FileVersionInfo info;
    if (!readFileVersionInfo(path, info) || !info.hasFixedInfo)
        return false;
    versionMS = info.productVersionMS;
    versionLS = info.productVersionLS;
    return true;
}

} // namespace plat
