/*
 * Holds an XML document in memory and moves a current node through it while records read or write
 * themselves. The child reads and writes step into an element, call the record, which may call
 * back into the store, and then restore the node, so records nest as their elements do. Indexed
 * reads share a small cache of element lists, which is emptied whenever the document is replaced
 * or an element is appended. Loading parses a whole file, and saving replaces it atomically with
 * owner-only access.
 */
#include "clientlib/qt/xml_store.h"

#include "clientlib/qt/xml_text.h"
#include "config/atomic_file.h"
#include "sys/log.h"

#include <QDomNodeList>
#include <QDomProcessingInstruction>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kIndexCacheSize = 16;
constexpr mode_t kDataFileMode = 0600;
constexpr mode_t kDataFolderMode = 0700;

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Makes `folder` when it is missing, with exactly `mode`; missing parents
// become ordinary 0755 system folders.
bool make_folder(std::string folder, mode_t mode) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat info {};
    // Something that exists but is no folder fails here; an existing folder keeps its mode.
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::size_t slash = folder.find_last_of('/');
    // Parents are made first, by recursion: with only /a present, /a/b/c makes /a/b and then
    // itself. A single relative name, or a folder directly under the root, ends the recursion.
    if (slash != std::string::npos && slash > 0 && !make_folder(folder.substr(0, slash), 0755)) return false;
    // EEXIST means that another process made it since the stat, which is as good as making it
    // here.
    if (mkdir(folder.c_str(), mode) != 0) return errno == EEXIST;
    return chmod(folder.c_str(), mode) == 0;  // whatever the umask
}

bool make_data_folder_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    // A bare file name lies in the working folder and a leading slash alone means the root, so
    // there is nothing to make.
    if (slash == std::string::npos || slash == 0) return true;
    return make_folder(file.substr(0, slash), kDataFolderMode);
}

// An older file that others may read keeps that mode through the atomic
// write; these files hold enciphered passwords, so it becomes owner-only.
void make_owner_only(const std::string& file) {
    struct stat info {};
    // lstat does not follow a symbolic link, so chmod is never applied to a link's target on the
    // strength of this check.
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // A mode of 0644 has 044 in common with 077 and becomes 0600; a mode of 0600 is left alone.
    if ((info.st_mode & 077) != 0) chmod(file.c_str(), info.st_mode & 0700);
}

// What a store saves before anything is written into it: no root element,
// so it does not parse, yet nothing in it is lost.
bool holds_only_a_declaration(const QByteArray& bytes) {
    const QByteArray text = bytes.trimmed();
    // The single '<' proves that no element or comment follows the declaration.
    return text.startsWith("<?xml") && text.endsWith("?>") && text.count('<') == 1;
}

void set_aside_corrupt(const QString& path, const QString& error, int line, int column) {
    const std::string file = local_path(path);
    const std::string aside = file + ".corrupt";
    if (std::rename(file.c_str(), aside.c_str()) == 0) {
        HV_LOG(LOG_LEVEL_ERROR, "XML file %s does not parse (line %d, column %d: %s); moved to %s", file.c_str(), line,
               column, error.toUtf8().constData(), aside.c_str());
    } else {
        HV_LOG(LOG_LEVEL_ERROR, "XML file %s does not parse (line %d, column %d: %s) and cannot be moved aside: %s",
               file.c_str(), line, column, error.toUtf8().constData(), std::strerror(errno));
    }
}

}  // namespace

CXmlStore::CXmlStore() {
    document_.appendChild(document_.createProcessingInstruction("xml", R"(version="1.0" encoding="utf-8")"));
    current_ = document_;
}

bool CXmlStore::Load(const QString& path) {
    document_.clear();
    current_ = document_;
    // The cached lists hold elements of the old document and would otherwise keep its nodes alive.
    index_cache_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // A read that broke off would leave a truncated text that does not parse, and an intact file
    // would then be moved aside.
    if (file.error() != QFileDevice::NoError) return false;
    file.close();
    QString error;
    int line = 0;
    int column = 0;
    if (!document_.setContent(bytes, false, &error, &line, &column)) {
        document_.clear();
        // The current node is a handle of its own, so it has to be taken again each time the
        // document is cleared or filled.
        current_ = document_;
        if (!bytes.isEmpty() && !holds_only_a_declaration(bytes)) set_aside_corrupt(path, error, line, column);
        return false;
    }
    current_ = document_;
    return true;
}

bool CXmlStore::LoadBytes(const QByteArray& bytes) {
    document_.clear();
    index_cache_.clear();
    if (!document_.setContent(bytes, false)) document_.clear();
    current_ = document_;
    // Success needs a root element, not just a parse without errors.
    return !document_.isNull() && !document_.documentElement().isNull();
}

bool CXmlStore::Save(const QString& path) const {
    const std::string file = local_path(path);
    // The folder has to be there before the atomic write can put its file into it.
    if (file.empty() || !make_data_folder_of(file)) return false;
    make_owner_only(file);
    const QByteArray bytes = document_.toByteArray(1);
    return write_file_atomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), kDataFileMode);
}

// The reference points into the cache and holds only until the next lookup or append, so
// ElementBelowAt hands out a copy of the element.
const QVector<QDomElement>& CXmlStore::ElementsBelow(const QString& tag) {
    // Nodes compare by identity, so two elements with equal content still have separate entries.
    auto found = std::find_if(index_cache_.begin(), index_cache_.end(),
                              [&](const IndexedElements& entry) { return entry.node == current_ && entry.tag == tag; });
    if (found != index_cache_.end()) {
        // Moves the hit to the front and keeps the order of the rest: A, B, C with a hit on C
        // becomes C, A, B.
        std::rotate(index_cache_.begin(), found, found + 1);
        return index_cache_.front().elements;
    }
    IndexedElements entry{current_, tag, {}};
    // Null for the document node: the indexed reads search below an element only.
    const QDomNodeList list = current_.toElement().elementsByTagName(tag);
    entry.elements.reserve(list.size());
    // A QDomNodeList follows later changes of the document; the copy is a fixed list with direct
    // access by index.
    for (int i = 0; i < list.size(); ++i) entry.elements.push_back(list.item(i).toElement());
    // The last entry is the one unused for longest, so a seventeenth pair pushes it out.
    if (index_cache_.size() == kIndexCacheSize) index_cache_.pop_back();
    index_cache_.insert(index_cache_.begin(), std::move(entry));
    return index_cache_.front().elements;
}

QDomElement CXmlStore::ElementBelowAt(const QString& tag, int index) {
    const QVector<QDomElement>& elements = ElementsBelow(tag);
    if (index < 0 || index >= elements.size()) return {};
    return elements[index];
}

bool CXmlStore::ReadChildAt(const QString& tag, int index, IXmlStorable& record) {
    const QDomElement element = ElementBelowAt(tag, index);
    if (element.isNull()) return false;
    // The record may read children of its own and so move the current node; the saved one lets the
    // caller go on with its next index.
    const QDomNode previous = current_;
    current_ = element;
    record.Read(*this);
    current_ = previous;
    return true;
}

void CXmlStore::ReadChild(const QString& tag, IXmlStorable& record) {
    const QDomNode previous = current_;
    current_ = previous.firstChildElement(tag);
    record.Read(*this);
    current_ = previous;
}

bool CXmlStore::ReadBool(const QString& tag) { return current_.firstChildElement(tag).text() == "true"; }

bool CXmlStore::ReadIntAt(const QString& tag, int index, int& out) {
    const QDomElement element = ElementBelowAt(tag, index);
    if (element.isNull()) return false;
    // Text that is no number gives 0 and still counts as found, so the result tells only whether
    // the element exists.
    out = element.text().toInt(nullptr, 10);
    return true;
}

int CXmlStore::ReadInt(const QString& tag) { return current_.firstChildElement(tag).text().toInt(nullptr, 10); }

bool CXmlStore::ReadTextAt(const QString& tag, int index, QString& out) {
    const QDomElement element = ElementBelowAt(tag, index);
    if (element.isNull()) return false;
    out = element.text();
    return true;
}

QString CXmlStore::ReadText(const QString& tag) { return current_.firstChildElement(tag).text(); }

void CXmlStore::ReadBytes(const QString& tag, QByteArray& out) {
    const QString text = ReadText(tag);
    if (text.isEmpty()) return;
    out = QByteArray::fromBase64(text.toLatin1());
}

void CXmlStore::ReadBuffer(const QString& tag, void* buffer, std::size_t length) {
    QByteArray bytes;
    ReadBytes(tag, bytes);
    // With a length of 16, a text of 20 decoded bytes fills the buffer with its first 16, and one
    // of 5 changes only 5 bytes.
    const std::size_t count = std::min(length, std::size_t(bytes.size()));
    if (count > 0) std::memcpy(buffer, bytes.constData(), count);
}

QDomElement CXmlStore::AppendElement(const QString& tag) {
    // The new element may belong in the cached list of any of its ancestors, so all lists go.
    index_cache_.clear();
    QDomElement element = document_.createElement(tag);
    current_.appendChild(element);
    return element;
}

void CXmlStore::AppendTextElement(const QString& tag, const QString& text) {
    QDomElement element = AppendElement(tag);
    // Empty text leaves an element without a text node, which ReadText returns as empty, just like
    // a missing element.
    if (!text.isEmpty()) element.appendChild(document_.createTextNode(xml_allowed_text(text)));
}

void CXmlStore::WriteChild(const QString& tag, const IXmlStorable& record) {
    const QDomNode previous = current_;
    // The element is appended while the current node is still the parent; only then does it become
    // the current node.
    current_ = AppendElement(tag);
    record.Write(*this);
    current_ = previous;
}

void CXmlStore::WriteBool(const QString& tag, bool value) { AppendTextElement(tag, value ? "true" : "false"); }

void CXmlStore::WriteInt(const QString& tag, int value) { AppendTextElement(tag, QString("%1").arg(value)); }

void CXmlStore::WriteText(const QString& tag, const QString& text) { AppendTextElement(tag, text); }

void CXmlStore::WriteBytes(const QString& tag, const QByteArray& bytes) {
    // With no element written, a later ReadBytes leaves its target as it was instead of emptying
    // it.
    if (bytes.isEmpty()) return;
    WriteText(tag, QString::fromLatin1(bytes.toBase64()));
}

void CXmlStore::WriteBuffer(const QString& tag, const void* buffer, std::size_t length) {
    WriteBytes(tag, QByteArray(static_cast<const char*>(buffer), int(length)));
}
