// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration of a software component: which files go with it.

#include <QString>
#include <cstdint>

// Offers callers plain getters that hand on to protected virtuals, so a derived class supplies the
// paths and the state without touching the public interface; fVersion and fManagerApp stay empty
// until a derived class fills them.
class TQxSwCompCfgBase {
public:
    virtual ~TQxSwCompCfgBase() = default;

    QString Version() const { return fVersion; }
    QString RootPath() const { return GetRootPath(); }
    QString FwFilePath() const { return GetFwFilePath(); }
    QString ManagerApp() const { return fManagerApp; }
    uint32_t State() const { return GetState(); }
    void SetState(uint32_t Value) { SetStateValue(Value); }

    // Not pure: the default ignores its arguments and reports success.
    virtual bool Init(const QString& ComponentID, uint32_t Acc, uint32_t Flags);
    virtual QString FwFileName(const QString& PID) const = 0;
    virtual QString FileNameByID(const QString& FileID) const = 0;

protected:
    virtual QString GetFwFilePath() const = 0;
    virtual QString GetRootPath() const = 0;
    virtual uint32_t GetState() const = 0;
    virtual void SetStateValue(uint32_t Value) = 0;

    QString fVersion;
    QString fManagerApp;
};
