#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// One named block of data compiled into the program.
struct TLResource
{
    QString Name;
    QString ValueType;
    QByteArray Value;
};

// The process-wide list of named resources. Entries are added during start-up
// (some by static initialisation, before main runs) and looked up by name.
class TLResourceList
{
public:
    void Add(const QString &name, const QString &valueType, const QByteArray &value);
    // Names compare without regard to letter case; nullptr when absent.
    const TLResource *Find(const QString &name) const;

private:
    std::vector<TLResource> m_items;
};

TLResourceList &ProgramResources();
