// The one reader and writer of the console's XML files, over a DOM document
// with a current node. Used as a local object by one thread at a time.
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QVector>

#include <vector>

class CXmlStore : public IXmlRead, public IXmlWrite {
public:
    // An empty document with the XML declaration, the document as current node.
    CXmlStore();

    // Empties the store and parses the file. False leaves the store empty; a
    // file that is there, not empty and does not parse is first moved aside
    // to "<path>.corrupt" (replacing an older one) and logged, so that no
    // later Save can replace it unseen.
    bool Load(const QString& path);
    // Empties the store and parses bytes read from a file outside the data
    // folder (an import the administrator picked): nothing is moved aside.
    bool LoadBytes(const QByteArray& bytes);
    // Replaces the file with the whole document (indent 1, UTF-8) through a
    // synced temporary file, mode 0600, making a missing folder 0700. False
    // on any failure, with the previous file left as it was.
    bool Save(const QString& path) const;

    bool ReadChildAt(const QString& tag, int index, IXmlStorable& record) override;
    void ReadChild(const QString& tag, IXmlStorable& record) override;
    bool ReadBool(const QString& tag) override;
    bool ReadIntAt(const QString& tag, int index, int& out) override;
    int ReadInt(const QString& tag) override;
    bool ReadTextAt(const QString& tag, int index, QString& out) override;
    QString ReadText(const QString& tag) override;
    void ReadBytes(const QString& tag, QByteArray& out) override;
    void ReadBuffer(const QString& tag, void* buffer, std::size_t length) override;

    void WriteChild(const QString& tag, const IXmlStorable& record) override;
    void WriteBool(const QString& tag, bool value) override;
    void WriteInt(const QString& tag, int value) override;
    void WriteText(const QString& tag, const QString& text) override;
    void WriteBytes(const QString& tag, const QByteArray& bytes) override;
    void WriteBuffer(const QString& tag, const void* buffer, std::size_t length) override;

private:
    struct IndexedElements {
        QDomNode node;
        QString tag;
        QVector<QDomElement> elements;
    };

    // All elements `tag` below the current node. Kept for the few most
    // recent (node, tag) pairs, so reading a list by index walks the
    // subtree once instead of once per index.
    const QVector<QDomElement>& ElementsBelow(const QString& tag);
    // The element `index` below the current node, or a null element.
    QDomElement ElementBelowAt(const QString& tag, int index);
    QDomElement AppendElement(const QString& tag);
    void AppendTextElement(const QString& tag, const QString& text);

    QDomDocument document_;
    QDomNode current_;
    std::vector<IndexedElements> index_cache_;  // most recently used first
};
