// The narrow interfaces through which a stored record reads and writes
// itself. A record knows element names and value forms, nothing of XML.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

class IXmlRead;
class IXmlWrite;

class IXmlStorable {
public:
    virtual void Read(IXmlRead& store) = 0;
    virtual void Write(IXmlWrite& store) const = 0;

protected:
    ~IXmlStorable() = default;
};

// Every read acts relative to the store's current node; "below" means the
// whole subtree of an element, "child" a direct child element. Nothing here
// reports an error: a missing element reads as empty text, 0, false, or
// leaves the caller's array or buffer as it was.
class IXmlRead {
public:
    // The element `index` of all elements `tag` below the current node, in
    // document order, becomes the current node while `record` reads itself.
    // False (record untouched) when there are not that many, and always at
    // document level.
    virtual bool ReadChildAt(const QString& tag, int index, IXmlStorable& record) = 0;
    // The first child `tag` becomes the current node while `record` reads
    // itself; when there is none every read inside finds nothing.
    virtual void ReadChild(const QString& tag, IXmlStorable& record) = 0;
    // True only for the exact text "true".
    virtual bool ReadBool(const QString& tag) = 0;
    // Like ReadChildAt, giving the element's decimal value.
    virtual bool ReadIntAt(const QString& tag, int index, int& out) = 0;
    // The decimal value of the child's text; 0 when missing or no number.
    virtual int ReadInt(const QString& tag) = 0;
    // Like ReadChildAt, giving the element's text.
    virtual bool ReadTextAt(const QString& tag, int index, QString& out) = 0;
    // The child's text; empty when missing.
    virtual QString ReadText(const QString& tag) = 0;
    // Base64 of ReadText into `out`; an empty text leaves `out` as it was.
    virtual void ReadBytes(const QString& tag, QByteArray& out) = 0;
    // ReadBytes into the front of a fixed buffer, at most `length` bytes;
    // the rest of the buffer is left as it was.
    virtual void ReadBuffer(const QString& tag, void* buffer, std::size_t length) = 0;

protected:
    ~IXmlRead() = default;
};

// Every write appends a new element as the last child of the current node.
class IXmlWrite {
public:
    // An element that becomes the current node while `record` writes itself.
    virtual void WriteChild(const QString& tag, const IXmlStorable& record) = 0;
    virtual void WriteBool(const QString& tag, bool value) = 0;
    virtual void WriteInt(const QString& tag, int value) = 0;
    virtual void WriteText(const QString& tag, const QString& text) = 0;
    // Base64 through WriteText; an empty array writes no element at all.
    virtual void WriteBytes(const QString& tag, const QByteArray& bytes) = 0;
    // WriteBytes of the `length` bytes at `buffer`.
    virtual void WriteBuffer(const QString& tag, const void* buffer, std::size_t length) = 0;

protected:
    ~IXmlWrite() = default;
};
