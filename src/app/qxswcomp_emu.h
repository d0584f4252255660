// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The component configuration of this build: everything lies in the current folder.

#include "qxswcomp.h"

#include <memory>

class TQxSwCompCfgEmu : public TQxSwCompCfgBase {
public:
    QString FwFileName(const QString& PID) const override;
    QString FileNameByID(const QString& FileID) const override;

protected:
    QString GetFwFilePath() const override;
    QString GetRootPath() const override;
    uint32_t GetState() const override;
    void SetStateValue(uint32_t Value) override;

private:
    uint32_t fState = 0;
};

std::unique_ptr<TQxSwCompCfgBase> CreateSwCompCfg();
