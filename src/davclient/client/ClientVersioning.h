#pragma once

// The versioning and namespace requests together, for callers that send many kinds of them.
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientCOMBINE.h"
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientLISTNOTIFICATIONS.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/ClientRENAME.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/LogoutRequest.h"
