// A drop's data as a sender hands it over: the bytes of one format, exactly as
// sent. QMimeData::setData would parse a text/uri-list into QUrls and hand out a
// rewritten list, hiding what real senders write.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class SentMimeData : public QMimeData
{
public:
    SentMimeData(QString format, QByteArray data)
        : m_format(std::move(format)), m_data(std::move(data))
    {
    }
    bool hasFormat(const QString& format) const override { return format == m_format; }
    QStringList formats() const override { return {m_format}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        return format == m_format ? QVariant(m_data) : QVariant();
    }

private:
    QString m_format;
    QByteArray m_data;
};
