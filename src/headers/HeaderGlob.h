#pragma once
// Types shared by the header tree, the headers, the router and the matrix.

#include "HeaderTree.h"
#include "glob.h"

class QObject;

struct THeaderElementData {
    QObject* C = nullptr;  // the control that shows the element (header, group or channel label)
    TChnInfo Chn;
};

using THdrNode = TTreeNode<THeaderElementData>;
