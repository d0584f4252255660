// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The INI document behind every settings file: loaded whole, held in memory, written whole.

#include "SafeFile.h"
#include "SysUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// A file that exists but cannot be read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
enum class TIniEncoding {
    Utf8,        // no byte-order mark, valid UTF-8 (and every new document)
    Windows1252, // no byte-order mark, not valid UTF-8
    Utf8Bom,
    Utf16LE, // with mark
    Utf16BE  // with mark
};

class TIniDocument {
public:
    TIniDocument() = default;
    // Binds the document to FileName and reads the file when it exists (EFOpenError when it
    // exists but cannot be read).
    explicit TIniDocument(const QString& FileName);

    const QString& FileName() const { return fFileName; }
    // For a document made in memory and written to FileName as it stands.
    void BindTo(const QString& FileName) { fFileName = FileName; }
    TIniEncoding Encoding() const { return fEncoding; }
    void SetEncoding(TIniEncoding e) {
        if (e != fEncoding) fModified = true;
        fEncoding = e;
    }
    // Whether the contents changed since they were loaded or last saved.
    bool Modified() const { return fModified; }
    void SetModified(bool b) { fModified = b; }

    // Takes Other's sections and encoding in place of its own; the file stays this one's.
    void TakeContents(TIniDocument&& Other);
    // Replaces the contents by the parsed bytes (the encoding is detected and remembered).
    void LoadFromBytes(const QByteArray& bytes);
    // The whole document in its encoding, with CR LF line ends and an empty line per section.
    QByteArray SaveToBytes() const;
    // Writes SaveToBytes() through a temporary file renamed over the target; EFCreateError
    // naming the file when that fails. A successful save clears Modified().
    void SaveToFile();

    // Sections
    bool SectionExists(const QString& Section) const;
    bool SectionPrefixExists(const QString& Prefix) const; // any section name begins with it
    void EraseSection(const QString& Section);
    QStringList Sections() const;
    int SectionCount() const { return static_cast<int>(fSections.size()); }
    qsizetype LineCount() const; // lines of all sections

    // Entries
    bool ValueExists(const QString& Section, const QString& Key) const; // valueless lines too
    // The value of the key's first occurrence; false when missing or valueless.
    bool ReadValue(const QString& Section, const QString& Key, QString& Value) const;
    void WriteValue(const QString& Section, const QString& Key, const QString& Value);
    void DeleteKey(const QString& Section, const QString& Key);
    QStringList SectionLines(const QString& Section) const;

    // Letters a-z folded to A-Z; everything else compares exactly.
    static QString Fold(QStringView s);

private:
    struct TLine {
        QString Key; // the whole text for a valueless line
        QString Value;
        bool bHasValue;
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
        // Folded key -> first line; built on first look-up, dropped when lines are removed.
        mutable QHash<QString, qsizetype> Index;
        mutable bool bIndexed = false;
        qsizetype Find(const QString& key) const;
        void BuildIndex() const;
    };
    TSection* FindSection(const QString& name) const;
    TSection* AddSection(const QString& name);
    void Clear();

    QString fFileName;
    TIniEncoding fEncoding = TIniEncoding::Utf8;
    bool fModified = false;
    std::vector<std::unique_ptr<TSection>> fSections; // document order
    std::map<QString, TSection*> fByName;             // folded name; sorted for prefix tests
    // The section found last, by its exact name: runs of reads in one section skip the fold.
    mutable QString fLastName;
    mutable TSection* fLastSection = nullptr;
};

// Windows-1252 codec (the five unassigned bytes map to the C1 controls of the same value).
QString DecodeWindows1252(const QByteArray& bytes);
bool CanEncodeWindows1252(QStringView s);
QByteArray EncodeWindows1252(QStringView s);
