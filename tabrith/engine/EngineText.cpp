/*
 * Converts between QString or QByteArray and the plain byte forms the engine core works on.
 */
#include "tabrith/engine/EngineText.h"

#include "platform/PathEncoding.h"

std::string EnginePath(const QString& path)
{
    return plat::encodePath(path).toStdString();
}

QString EngineText(const std::string& text)
{
    // The view copies nothing; text outlives the call that decodes it.
    return plat::decodePath(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

void SetEngineFileBytes(EngineFile& file, const QByteArray& bytes)
{
    SetEngineFileBytes(file, bytes.constData(), std::size_t(bytes.size()));
}
