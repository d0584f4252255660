#include "HeaderGlob.h"

#include <QObject>

constinit THdrCfg HdrCfg;

THdrControl* HdrControlOf(const THdrNode* N) {
    return N ? dynamic_cast<THdrControl*>(N->Data.C) : nullptr;
}
