// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <utility>

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F; the unassigned five keep their C1 value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives the byte for one UTF-16 unit, or -1 when the code page has none. ASCII and 0xA0 to 0xFF
// stand for themselves; the rest is searched in the table, where the position gives the byte:
// U+20AC at index 0 becomes 0x80, U+0178 at index 31 becomes 0x9F. Surrogate halves are not in the
// table, so text outside the basic plane yields -1.
int Cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

// Every control character counts as blank along with the space, but a no-break space (U+00A0) does
// not and stays part of a key or value.
inline bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// The trim helpers return views into the caller's buffer, so that text has to outlive the result.
QStringView TrimLeft(QStringView s) {
    qsizetype b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return s.mid(b);
}
QStringView TrimRight(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.left(e);
}
QStringView Trim(QStringView s) {
    return TrimRight(TrimLeft(s));
}

// Both EqualFold and Fold go through this function. TSection::Find uses the first for short
// sections and the second for long ones, so a key would match differently depending on section
// size if they folded differently.
inline char16_t FoldChar(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool EqualFold(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldChar(a[i].unicode()) != FoldChar(b[i].unicode())) return false;
    return true;
}

// Fills text even when it returns false, so a caller must replace it in that case, as
// LoadFromBytes does. Being stateless, the decoder also reports a sequence cut off at the end of
// the bytes as an error. Empty and pure ASCII input is valid.
bool IsValidUtf8(const QByteArray& bytes, QString& text) {
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = dec.decode(bytes);
    return !dec.hasError();
}

bool HasHighBytes(const QByteArray& b) {
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Sections with few lines are searched directly; larger ones get a hash of their keys.
constexpr std::size_t kIndexThreshold = 12;

} // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only 0x80 to 0x9F need the table; any other byte is its own code point, so 0xE9 becomes
        // U+00E9. One byte always gives one unit, which is why the string can be sized up front.
        d[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return s;
}

bool CanEncodeWindows1252(QStringView s) {
    for (QChar c : s)
        if (Cp1252Byte(c.unicode()) < 0) return false;
    return true;
}

QByteArray EncodeWindows1252(QStringView s) {
    QByteArray b(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int v = Cp1252Byte(s[i].unicode());
        // The question mark loses the character, so SaveToBytes asks CanEncodeWindows1252 before
        // it comes here.
        b[i] = static_cast<char>(v < 0 ? '?' : v);
    }
    return b;
}

QString TIniDocument::Fold(QStringView s) {
    QString r = s.toString();
    auto* p = reinterpret_cast<char16_t*>(r.data());
    for (qsizetype i = 0; i < r.size(); ++i)
        p[i] = FoldChar(p[i]);
    return r;
}

TIniDocument::TIniDocument(const QString& FileName) : fFileName(FileName) {
    const QFileInfo fi(FileName);
    // A missing file is no error: the document stays empty, unmodified and UTF-8, and SaveToFile
    // can write it under this name later.
    if (!fi.exists()) return;
    QFile f(FileName);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName),
                                   fi.isDir() ? QStringLiteral("Is a directory") : f.errorString()));
    const QByteArray bytes = f.readAll();
    // A read that breaks off must not reach the parser, or the part that was read would pass for
    // the whole file and a later save would write only that.
    if (f.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName), f.errorString()));
    LoadFromBytes(bytes);
}

void TIniDocument::Clear() {
    // fLastSection and fByName hold plain pointers to sections owned by fSections, so all of them
    // have to be emptied together.
    fLastSection = nullptr;
    fLastName.clear();
    fByName.clear();
    fSections.clear();
}

void TIniDocument::TakeContents(TIniDocument&& Other) {
    Clear();
    // Moving the vector hands over the owning pointers while the sections stay where they are on
    // the heap, so the plain pointers in the moved map remain valid.
    fSections = std::move(Other.fSections);
    fByName = std::move(Other.fByName);
    fEncoding = Other.fEncoding;
    fModified = true;
    // Also drops Other's remembered section, which now belongs to this document.
    Other.Clear();
}

// One pass over the lines, the format's rules in file order.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void TIniDocument::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    fModified = false;
    QString text;
    const auto starts = [&](const char* bom, qsizetype n) {
        return bytes.size() >= n && memcmp(bytes.constData(), bom, n) == 0;
    };
    // The marks are tested first, then UTF-8, and Windows-1252 comes last because its decoder
    // accepts any bytes. Without a mark, C3 A9 is valid UTF-8 and reads as one letter, while a
    // lone E9 before an ASCII character is not and selects Windows-1252.
    if (starts("\xEF\xBB\xBF", 3)) {
        fEncoding = TIniEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (starts("\xFF\xFE", 2)) {
        fEncoding = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        text = dec.decode(QByteArrayView(bytes).sliced(2));
    } else if (starts("\xFE\xFF", 2)) {
        fEncoding = TIniEncoding::Utf16BE;
        QStringDecoder dec(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        text = dec.decode(QByteArrayView(bytes).sliced(2));
    } else if (IsValidUtf8(bytes, text)) {
        fEncoding = TIniEncoding::Utf8;
    } else {
        fEncoding = TIniEncoding::Windows1252;
        text = DecodeWindows1252(bytes);
    }

    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    TSection* cur = nullptr; // nullptr: lines are dropped (before the first header, repeated section)
    while (i < n) {
        qsizetype j = i;
        while (j < n && p[j] != QLatin1Char('\r') && p[j] != QLatin1Char('\n'))
            ++j;
        const QStringView line = Trim(QStringView(p + i, j - i));
        // CR LF, a lone CR and a lone LF each end one line. For "a\r\nb" j stops at 1 and moves on
        // to 3. A last line without an end leaves j at n, which finishes the loop.
        if (j < n) j += (p[j] == QLatin1Char('\r') && j + 1 < n && p[j + 1] == QLatin1Char('\n')) ? 2 : 1;
        i = j;
        // Blank lines and comment lines are not kept, so a load followed by a save removes them
        // from the file.
        if (line.isEmpty() || line[0] == QLatin1Char(';')) continue;
        // The size test keeps a lone "[" from counting as a header, while "[]" opens a section
        // with an empty name.
        if (line.size() >= 2 && line[0] == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
            const QString name = Trim(line.mid(1, line.size() - 2)).toString();
            // The look-up ignores the case of a-z, so "[MAIN]" after "[Main]" is a repeat and its
            // lines are dropped: the first section wins.
            cur = FindSection(name) ? nullptr : AddSection(name);
            continue;
        }
        if (!cur) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first equals sign splits the line, so "path = a=b" gives the key "path" and the
        // value "a=b". Repeated keys are all stored and written back, though look-ups see only the
        // first.
        if (eq >= 0)
            cur->Lines.push_back(
                {TrimRight(line.left(eq)).toString(), TrimLeft(line.mid(eq + 1)).toString(), true});
        else
            cur->Lines.push_back({line.toString(), QString(), false});
    }
}

QByteArray TIniDocument::SaveToBytes() const {
    QString text;
    qsizetype total = 0;
    for (const auto& s : fSections) {
        // The 6 covers the brackets, the CR LF and the empty line after the section: "Main" takes
        // 4 + 6 = 10 units. The 3 below covers the equals sign and CR LF, one more than a
        // valueless line needs.
        total += s->Name.size() + 6;
        for (const auto& l : s->Lines)
            total += l.Key.size() + l.Value.size() + 3;
    }
    text.reserve(total);
    const QLatin1StringView crlf("\r\n");
    for (const auto& s : fSections) {
        text += QLatin1Char('[');
        text += s->Name;
        text += QLatin1Char(']');
        text += crlf;
        for (const auto& l : s->Lines) {
            text += l.Key;
            if (l.bHasValue) {
                text += QLatin1Char('=');
                text += l.Value;
            }
            text += crlf;
        }
        text += crlf;
    }
    switch (fEncoding) {
    case TIniEncoding::Utf8:
        return text.toUtf8();
    case TIniEncoding::Utf8Bom:
        // The encoders are not asked for a byte-order mark, so each marked format puts its own in
        // front.
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TIniEncoding::Utf16LE: {
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
    }
    case TIniEncoding::Utf16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFE\xFF") + QByteArray(enc.encode(text));
    }
    case TIniEncoding::Windows1252: {
        // Text that the code page cannot hold, or bytes that would read back as UTF-8, go out
        // as UTF-8 so that nothing is lost or misread on the next load.
        if (CanEncodeWindows1252(text)) {
            QByteArray b = EncodeWindows1252(text);
            QString dummy;
            // Pure ASCII is the same in both encodings and goes out at once. Otherwise the bytes
            // are tested as the loader would test them: U+00C3 followed by U+00A9 would become C3
            // A9 and come back as one letter, so such text is written as UTF-8.
            if (!HasHighBytes(b) || !IsValidUtf8(b, dummy)) return b;
        }
        return text.toUtf8();
    }
    }
    return text.toUtf8();
}

void TIniDocument::SaveToFile() {
    WriteFileAtomic(fFileName, SaveToBytes());
    // Reached only when the write did not throw, so a failed save leaves the document marked as
    // modified.
    fModified = false;
}

TIniDocument::TSection* TIniDocument::FindSection(const QString& name) const {
    // The remembered name is compared exactly; another spelling of it goes through the map. Even
    // const look-ups write this cache, so threads sharing a document need a lock of their own.
    // Misses are not remembered.
    if (fLastSection && name == fLastName) return fLastSection;
    const auto it = fByName.find(Fold(name));
    if (it == fByName.end()) return nullptr;
    fLastName = name;
    fLastSection = it->second;
    return it->second;
}

// The caller must have checked that the name is absent: emplace keeps an existing entry, which
// would leave the new section in the list but out of reach by name. The returned pointer survives
// growth of the vector because each section is its own heap object.
TIniDocument::TSection* TIniDocument::AddSection(const QString& name) {
    auto s = std::make_unique<TSection>();
    s->Name = name;
    TSection* r = s.get();
    fSections.push_back(std::move(s));
    fByName.emplace(Fold(name), r);
    return r;
}

// Inserting replaces an earlier entry, so for the keys A, B, a the folded A is first stored as 2
// and finally as 0.
void TIniDocument::TSection::BuildIndex() const {
    Index.clear();
    Index.reserve(static_cast<qsizetype>(Lines.size()));
    // Walk backwards so that the first occurrence wins.
    for (qsizetype i = static_cast<qsizetype>(Lines.size()) - 1; i >= 0; --i)
        Index.insert(Fold(Lines[i].Key), i);
    bIndexed = true;
}

// Up to 12 lines are scanned in order, from 13 on the hash answers; both give the first match or
// -1. The position holds only until lines are removed.
qsizetype TIniDocument::TSection::Find(const QString& key) const {
    if (Lines.size() <= kIndexThreshold) {
        for (qsizetype i = 0; i < static_cast<qsizetype>(Lines.size()); ++i)
            if (EqualFold(Lines[i].Key, key)) return i;
        return -1;
    }
    if (!bIndexed) BuildIndex();
    const auto it = Index.constFind(Fold(key));
    return it == Index.cend() ? -1 : it.value();
}

bool TIniDocument::SectionExists(const QString& Section) const {
    return FindSection(Section) != nullptr;
}

bool TIniDocument::SectionPrefixExists(const QString& Prefix) const {
    const QString p = Fold(Prefix);
    // Names sharing a prefix lie next to each other in the sorted map, and the first name not
    // below the prefix is the first of them if there are any. With FONT and WINDOW.A, "window."
    // lands on WINDOW.A. An empty prefix matches as soon as one section exists.
    const auto it = fByName.lower_bound(p);
    return it != fByName.end() && it->first.startsWith(p);
}

void TIniDocument::EraseSection(const QString& Section) {
    const auto it = fByName.find(Fold(Section));
    if (it == fByName.end()) return;
    TSection* s = it->second;
    fByName.erase(it);
    fModified = true;
    // The cache may point to the section about to be freed, and a stale pointer would be returned
    // by the next look-up of that name.
    fLastSection = nullptr;
    fLastName.clear();
    for (auto i = fSections.begin(); i != fSections.end(); ++i)
        if (i->get() == s) {
            fSections.erase(i);
            break;
        }
}

qsizetype TIniDocument::LineCount() const {
    qsizetype n = 0;
    for (const auto& s : fSections)
        n += static_cast<qsizetype>(s->Lines.size());
    return n;
}

QStringList TIniDocument::Sections() const {
    QStringList r;
    r.reserve(static_cast<qsizetype>(fSections.size()));
    for (const auto& s : fSections)
        r << s->Name;
    return r;
}

bool TIniDocument::ValueExists(const QString& Section, const QString& Key) const {
    const TSection* s = FindSection(Section);
    return s && s->Find(Key) >= 0;
}

bool TIniDocument::ReadValue(const QString& Section, const QString& Key, QString& Value) const {
    const TSection* s = FindSection(Section);
    if (!s) return false;
    const qsizetype i = s->Find(Key);
    // Value is left untouched on every false return, so a caller can preset a default. A valueless
    // first occurrence hides a later line of the same key that has a value.
    if (i < 0 || !s->Lines[i].bHasValue) return false;
    Value = s->Lines[i].Value;
    return true;
}

void TIniDocument::WriteValue(const QString& Section, const QString& Key, const QString& Value) {
    TSection* s = FindSection(Section);
    if (!s) s = AddSection(Section);
    const qsizetype i = s->Find(Key);
    if (i >= 0) {
        TLine& l = s->Lines[i];
        // Writing the value already there does not mark the document as modified.
        if (l.bHasValue && l.Value == Value) return;
        // A valueless line takes the caller's spelling of the key, while a line that has a value
        // keeps its own.
        if (!l.bHasValue) l.Key = Key;
        l.Value = Value;
        l.bHasValue = true;
        fModified = true;
        return;
    }
    fModified = true;
    s->Lines.push_back({Key, Value, true});
    // Find returned -1, so the folded key is not in the index yet and the insert cannot displace
    // an earlier line. Without an index nothing is needed, as Find builds it when the section is
    // large enough.
    if (s->bIndexed) s->Index.insert(Fold(Key), static_cast<qsizetype>(s->Lines.size()) - 1);
}

void TIniDocument::DeleteKey(const QString& Section, const QString& Key) {
    TSection* s = FindSection(Section);
    if (!s) return;
    const qsizetype i = s->Find(Key);
    if (i < 0) return;
    fModified = true;
    s->Lines.erase(s->Lines.begin() + i);
    // Every later line has moved down by one, so the stored positions are void. If the key
    // occurred twice, the second occurrence now becomes the visible one.
    s->bIndexed = false;
    s->Index.clear();
}

QStringList TIniDocument::SectionLines(const QString& Section) const {
    QStringList r;
    const TSection* s = FindSection(Section);
    if (!s) return r;
    r.reserve(static_cast<qsizetype>(s->Lines.size()));
    for (const auto& l : s->Lines)
        r << (l.bHasValue ? l.Key + QLatin1Char('=') + l.Value : l.Key);
    return r;
}
