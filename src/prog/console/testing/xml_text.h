// Stored records through the real XML store and a real file.
#pragma once

#include "clientlib/qt/xml_store.h"

#include <QDomDocument>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// `record` written under `root` and saved; the file's text.
inline QString SavedText(const IXmlStorable& record, const QString& root, const QTemporaryDir& folder) {
    CXmlStore store;
    store.WriteChild(root, record);
    const QString path = folder.filePath("saved.xml");
    EXPECT_TRUE(store.Save(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// `record` read from a file holding `text`.
inline void ReadFromText(IXmlStorable& record, const QString& root, const QString& text, const QTemporaryDir& folder) {
    const QString path = folder.filePath("read.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    CXmlStore store;
    ASSERT_TRUE(store.Load(path));
    store.ReadChild(root, record);
}

// The child elements of the document's root, as "Tag=text".
inline QStringList RootChildren(const QString& text) {
    QDomDocument document;
    EXPECT_TRUE(document.setContent(text));
    QStringList children;
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        children << child.tagName() + "=" + (child.firstChildElement().isNull() ? child.text() : "{}");
    return children;
}
