// SPDX-License-Identifier: GPL-3.0-or-later
#include "QxRtgFmxExcpt.h"

#include "Dialogs.h"

namespace {
// Shows an exception's message to the user through Dialogs, whichever object it came from.
const TQxRtgFmxExcpt gQxRtgFmxExcpt;
}

const TQxRtgFmxExcpt* const QxRtgFmxExcpt = &gQxRtgFmxExcpt;

void TQxRtgFmxExcpt::OnException(QObject* /*Sender*/, const Exception& E) const {
    Dialogs().ShowMessage(E.Message());
}
