/*
 * Keeps the options in a hash and hands out copies, so a caller changes an option only by going
 * through the store. SetValue and ResetOption look the option up, alter the copy and insert it
 * again under the same name. The typed queries share one template that checks presence and then
 * type before it reads a field.
 */
#include "tabrith/core/options/OptionsMgr.h"

using varprop::OptionValue;

int COptionsMgr::StoreUnsigned(const QString& name, std::uint32_t value)
{
    // The bits survive the change of sign: 4294967295 is held as -1, and a cast back to 32
    // unsigned bits gives 4294967295 again.
    return StoreInt(name, static_cast<int>(value));
}

int COptionsMgr::StoreUnsigned(const QString& name, unsigned long value)
{
    // Where unsigned long has 64 bits, the high half is dropped: 0x100000005 is stored as 5.
    return StoreInt(name, static_cast<int>(static_cast<std::uint32_t>(value)));
}

OptionValue COptionsMgr::GetValue(const QString& name) const
{
    const auto it = m_options.constFind(name);
    return it == m_options.constEnd() ? OptionValue() : it->GetValue();
}

int COptionsMgr::InsertOption(const QString& name, const OptionValue& defaultValue)
{
    COption option;
    const int result = option.Define(name, defaultValue);
    // Registering a name again also discards its current value, while a refused default leaves the
    // earlier option in place.
    if (result == OPT_OK)
        m_options.insert(name, option);
    return result;
}

int COptionsMgr::SetValue(const QString& name, const OptionValue& value)
{
    COption option;
    if (!LookupOption(name, option))
        return OPT_NOTFOUND;
    const int result = option.SetValue(value);
    if (result == OPT_OK)
        m_options.insert(name, option);
    return result;
}

bool COptionsMgr::LookupOption(const QString& name, COption& option) const
{
    const auto it = m_options.constFind(name);
    if (it == m_options.constEnd())
        return false;
    option = *it;
    return true;
}

int COptionsMgr::ResetOption(const QString& name)
{
    COption option;
    if (!LookupOption(name, option))
        return OPT_NOTFOUND;
    option.ResetToDefault();
    m_options.insert(name, option);
    return OPT_OK;
}

namespace {
template <typename T, typename Get>
int query(const COptionsMgr& mgr, const QString& name, int type, T& out, Get get)
{
    COption option;
    if (!mgr.LookupOption(name, option))
        return OPT_NOTFOUND;
    const OptionValue value = option.GetValue();
    if (value.GetType() != type)
        return OPT_WRONGTYPE;
    // Reached only on success, so on 2 or 4 the caller's variable keeps what it held before.
    out = get(value);
    return OPT_OK;
}
} // namespace

int COptionsMgr::QueryString(const QString& name, QString& value) const
{
    return query(*this, name, OptionValue::String, value, [](const OptionValue& v) { return v.GetString(); });
}

int COptionsMgr::QueryInt(const QString& name, int& value) const
{
    return query(*this, name, OptionValue::Int, value, [](const OptionValue& v) { return v.GetInt(); });
}

int COptionsMgr::QueryBool(const QString& name, bool& value) const
{
    return query(*this, name, OptionValue::Bool, value, [](const OptionValue& v) { return v.GetBool(); });
}
