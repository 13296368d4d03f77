/* The Wintab packet record for the Qt Windows platform plugin's tablet support.
 *
 * Before including this file, define PACKETDATA as the set of PK_* fields wanted (and PACKETMODE
 * as those of them reported relative). The record holds exactly those fields, in the order the
 * Wintab 1.1 interface delivers them: context, status, time, changed, serial number, cursor,
 * buttons, x, y, z, normal pressure, tangent pressure, orientation, rotation.
 *
 * Written for this build; Debian's Qt source does not ship one.
 */
#ifndef ZELK_PKTDEF_H
#define ZELK_PKTDEF_H

#include <windows.h>
#include <wintab.h>

#ifndef PACKETDATA
#error "PACKETDATA must be defined before including pktdef.h"
#endif
#ifndef PACKETMODE
#define PACKETMODE 0
#endif

typedef struct tagPACKET {
#if (PACKETDATA & PK_CONTEXT)
    HCTX pkContext;
#endif
#if (PACKETDATA & PK_STATUS)
    UINT pkStatus;
#endif
#if (PACKETDATA & PK_TIME)
    DWORD pkTime;
#endif
#if (PACKETDATA & PK_CHANGED)
    WTPKT pkChanged;
#endif
#if (PACKETDATA & PK_SERIAL_NUMBER)
    UINT pkSerialNumber;
#endif
#if (PACKETDATA & PK_CURSOR)
    UINT pkCursor;
#endif
#if (PACKETDATA & PK_BUTTONS)
    DWORD pkButtons;
#endif
#if (PACKETDATA & PK_X)
    LONG pkX;
#endif
#if (PACKETDATA & PK_Y)
    LONG pkY;
#endif
#if (PACKETDATA & PK_Z)
    LONG pkZ;
#endif
#if (PACKETDATA & PK_NORMAL_PRESSURE)
#if (PACKETMODE & PK_NORMAL_PRESSURE)
    int pkNormalPressure;
#else
    UINT pkNormalPressure;
#endif
#endif
#if (PACKETDATA & PK_TANGENT_PRESSURE)
#if (PACKETMODE & PK_TANGENT_PRESSURE)
    int pkTangentPressure;
#else
    UINT pkTangentPressure;
#endif
#endif
#if (PACKETDATA & PK_ORIENTATION)
    ORIENTATION pkOrientation;
#endif
#if (PACKETDATA & PK_ROTATION)
    ROTATION pkRotation;
#endif
} PACKET, *PPACKET, *NPPACKET, *LPPACKET;

#endif
