// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration store: a hierarchical key-value store over an INI file, addressed through a
// stack of owned path levels, with typed values and the storage of whole objects.
//
// Typical use by nested code:
//   cfg.PushPath(this);
//   try { cfg.ChangePath("Sub", this); ... reads and writes ...; } catch (...) { cfg.PopPath(this); throw; }
//   cfg.PopPath(this);
// (or TCfgPathLevel level(cfg, this, "Sub"); which pops in its destructor).

#include "IniDoc.h"
#include "QxRttiFwd.h"
#include "SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Exceptions

class EConfig : public Exception {
public:
    using Exception::Exception;
};
class EConfigRead : public EConfig {
public:
    using EConfig::EConfig;
};
class EConfigWrite : public EConfig {
public:
    using EConfig::EConfig;
};
class ECfg_DeletePath_Privilege : public EConfig {
public:
    ECfg_DeletePath_Privilege();
};
class ECfg_ChangePath_StackErr : public EConfig {
public:
    explicit ECfg_ChangePath_StackErr(int32_t iStack);
};
class ECfg_ChangePath_Privilege : public EConfig {
public:
    ECfg_ChangePath_Privilege();
};
class ECfg_PopPath_Privilege : public EConfig {
public:
    ECfg_PopPath_Privilege();
};
class ECfg_PopPath_StackUnderrun : public EConfig {
public:
    ECfg_PopPath_StackUnderrun();
};
class ECfg_ReadEnum_OutOfRange : public EConfigRead {
public:
    explicit ECfg_ReadEnum_OutOfRange(const QString& Name);
};
class ECfg_WriteEnum_OutOfRange : public EConfigWrite {
public:
    explicit ECfg_WriteEnum_OutOfRange(const QString& Name);
};
class ECfg_Read_UnsupportedType : public EConfigRead {
public:
    explicit ECfg_Read_UnsupportedType(TTypeKind Typ);
};
class ECfg_Write_UnsupportedType : public EConfigWrite {
public:
    explicit ECfg_Write_UnsupportedType(TTypeKind Typ);
};
class ECfg_WriteProp_ArrNotRect : public EConfigWrite {
public:
    explicit ECfg_WriteProp_ArrNotRect(const QString& Name);
};

// A stored set names a member its type does not have.
class EPropertyConvertError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------
// Font styles: fonts are not stored, the font operations only keep the call pattern.

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

using TConfigExceptionHandler = std::function<void(const std::exception& E)>;

class TConfig {
public:
    // Opens the store over IniFln (read at once if it exists) rooted at Path ("Matrix", no
    // trailing "\"); level 1 belongs to Owner. A read-only store never writes its file.
    TConfig(const QString& IniFln, const QString& Path, const void* Owner, bool bReadOnly = false);
    static std::unique_ptr<TConfig> Create(const QString& IniFln, const QString& Path, const void* Owner);
    static std::unique_ptr<TConfig> CreateRO(const QString& IniFln, const QString& Path, const void* Owner);
    // On a document read (or written) just before, bound to its file: the file is not read again.
    static std::unique_ptr<TConfig> Create(TIniDocument&& Doc, const QString& Path, const void* Owner);
    // Writes the file only when the document changed since it was loaded or flushed: a file
    // that was only read keeps every byte. A destructor cannot raise: call Flush() first where
    // a failed write must be seen; a failure here goes to the release error handler (default:
    // qWarning).
    virtual ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    static void SetReleaseErrorHandler(std::function<void(const Exception&)> h);

    // Writes the whole document to the file (unless read-only), changed or not, through a
    // temporary file that replaces the old one only when complete. Raises EFCreateError naming
    // the file on failure; the release does not try that write again.
    void Flush();

    bool ReadOnly() const { return bReadOnly; }
    bool Modified() const { return fDoc.Modified(); }
    const QString& FileName() const { return fDoc.FileName(); }
    TIniDocument& Document() { return fDoc; }
    const TIniDocument& Document() const { return fDoc; }

    // Path stack
    void PushPath(const void* Owner);
    void PopPath(const void* Owner);
    bool ChangePath(const QString& Path, const void* Owner);
    void DeletePath(const QString& Path, const void* Owner);
    bool PathExists(const QString& Path = QString()) const;
    QString CurrentPath() const;
    int32_t PathLevel() const { return iPathStack; }

    // Entries
    bool EntryExists(const QString& Path, const QString& Entry) const;
    bool EntryExists(const QString& Entry) const;
    void DeleteEntry(const QString& Path, const QString& Entry);
    void DeleteEntry(const QString& Entry);
    void ReadEntries(QStringList& Strings) const;

    // Typed values in the current section
    void WriteString(const QString& Entry, const QString& Value);
    QString ReadString(const QString& Entry, const QString& Default) const;
    void WriteInteger(const QString& Entry, int32_t Value);
    int32_t ReadInteger(const QString& Entry, int32_t Default) const;
    void WriteInt64(const QString& Entry, int64_t Value);
    int64_t ReadInt64(const QString& Entry, int64_t Default) const;
    void WriteFloat(const QString& Entry, double Value);
    double ReadFloat(const QString& Entry, double Default) const;
    void WriteBool(const QString& Entry, bool Value);
    bool ReadBool(const QString& Entry, bool Default) const;
    void WriteCharCode(const QString& Entry, uint16_t Cc);
    int32_t ReadCharCode(const QString& Entry, int32_t Default) const; // EConvertError when malformed
    void WriteColor(const QString& Entry, int32_t Value);
    int32_t ReadColor(const QString& Entry, int32_t Default) const; // EConvertError when malformed

    // Fonts are not stored: enter Path and leave it again.
    template <class TFont> TFont ReadFont(const QString& Path, const TFont& Font) {
        VisitSubPath(Path);
        return Font;
    }
    template <class TFont> void WriteFont(const QString& Path, const TFont&) { VisitSubPath(Path); }
    static void SetFontStyle(TFontStyles& Style, TFontStyle fs, bool Active);

    // Objects
    void WriteProperties(TObjRef Obj);
    void WriteProperties(const QString& Section, TObjRef Obj);
    void ReadProperties(TObjRef Obj);
    void ReadProperties(const QString& Section, TObjRef Obj);
    template <class C>
    requires HasRttiClass<C>
    void WriteProperties(const C* Obj) { WriteProperties(TObjRef::Of(Obj)); }
    template <class C>
    requires HasRttiClass<C>
    void WriteProperties(const QString& Section, const C* Obj) { WriteProperties(Section, TObjRef::Of(Obj)); }
    template <class C>
    requires HasRttiClass<C>
    void ReadProperties(C* Obj) { ReadProperties(TObjRef::Of(Obj)); }
    template <class C>
    requires HasRttiClass<C>
    void ReadProperties(const QString& Section, C* Obj) { ReadProperties(Section, TObjRef::Of(Obj)); }
    void WriteValue(const QString& Name, TTypeKind ParentTypeKind, const TValue& V);
    bool ReadValue(const QString& Name, const TRttiType* pTI, TValue& V);
    void WriteEnum(const QString& Name, const TValue& V);
    void ReadEnum(const QString& Name, const TRttiType* pTI, TValue& V);

    const TConfigExceptionHandler& OnException() const { return fOnException; }
    void SetOnException(TConfigExceptionHandler h) { fOnException = std::move(h); }

    // Decimal separator of float texts: the system locale's unless set (tests).
    static QChar DecimalSeparator();
    static void SetDecimalSeparator(QChar sep); // QChar() returns to the system locale's

private:
    struct TPathLevel {
        QString Path; // empty or ending with "\"
        const void* Owner;
    };
    const TPathLevel& Current() const { return PathStack.back(); }
    QString SectionOf(const QString& Path) const;
    void VisitSubPath(const QString& Path);
    QString RawRead(const QString& Entry, bool& bFound) const;
    void WriteDimensions(const QString& Name, const TValue& V);
    void WriteArray(const QString& Name, TTypeKind ParentTypeKind, const TValue& V);
    bool ReadArray(const QString& Name, const TRttiType* pTI, TValue& V);
    void WriteObjectWalk(TObjRef Obj);
    void ReadObjectWalk(TObjRef Obj);
    void ReadIndexedProperty(const TQxRtti& R, const TRttiIndexedProperty& P);
    // Runs Fn for every stored member of Obj, with Obj's helper on lstRTI and member failures
    // handed to OnException.
    void ForEachStoredMember(TObjRef Obj, const std::function<void(const TQxRtti&, const TRttiMember&)>& Fn);
    void ParseSet(const QString& Text, const TRttiSetType* T, TValue& V) const;

    friend class TCfgPathLevel;

    TIniDocument fDoc;
    std::vector<TPathLevel> PathStack;
    int32_t iPathStack = -1;
    bool bReadOnly;
    std::vector<std::unique_ptr<TQxRtti>> lstRTI;
    TConfigExceptionHandler fOnException;
};

// Pushes a level owned by Owner, changes it to Path and pops it when it goes out of scope.
class TCfgPathLevel {
public:
    TCfgPathLevel(TConfig& Cfg, const void* Owner, const QString& Path = QString());
    ~TCfgPathLevel();
    TCfgPathLevel(const TCfgPathLevel&) = delete;
    TCfgPathLevel& operator=(const TCfgPathLevel&) = delete;
    bool Exists() const { return fExists; }

private:
    TConfig& fCfg;
    const void* fOwner;
    bool fExists = false;
};
