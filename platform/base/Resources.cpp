/*
 * Holds named resources in one list built on first use, so static initialisers can add to it
 * whatever order they run in.
 */
#include "platform/base/Resources.h"

void TLResourceList::Add(const QString &name, const QString &valueType, const QByteArray &value)
{
    m_items.push_back({name, valueType, value});
}

const TLResource *TLResourceList::Find(const QString &name) const
{
    for (const auto &item : m_items) {
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    }
    // With equal names the entry added first is found.
    return nullptr;
}

TLResourceList &ProgramResources()
{
    static TLResourceList list;
    return list;
}
