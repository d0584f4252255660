# SPDX-License-Identifier: GPL-3.0-or-later
# Runs at install time: writes the desktop entry with the data folder under the install's prefix
# and installs it. Each DESTDIR and prefix gets its own staging copy, so installs side by side
# (a package build and a test install) never hand each other their entry.
if(IS_ABSOLUTE "${TARVO_DATAROOT}")
  set(dataroot "${TARVO_DATAROOT}")
else()
  set(dataroot "${CMAKE_INSTALL_PREFIX}/${TARVO_DATAROOT}")
endif()
set(TARVO_DATADIR "${dataroot}/tarvo-routing-matrix")
string(MD5 key "$ENV{DESTDIR}|${TARVO_DATADIR}")
set(stage "${TARVO_STAGE_DIR}/${key}")
configure_file("${TARVO_DESKTOP_IN}" "${stage}/tarvo-routing-matrix.desktop" @ONLY)
file(INSTALL DESTINATION "${dataroot}/applications" TYPE FILE FILES "${stage}/tarvo-routing-matrix.desktop")
