/*
 * SNMP versions 1, 2c and 3 (RFC 1157, RFC 1905, RFC 3412, RFC 3414),
 * decoded from their BER encoding (X.690) element by element.  No length is
 * trusted: each element must fit in what is left of its parent, and every
 * byte read was captured.  Object identifiers print by name through a small
 * built-in tree of MIB names.
 */
#include <inttypes.h>
#include <string.h>

#include "netdissect.h"

#define SNMP_TRUNC "[|snmp]"

/* ---- Names ---------------------------------------------------------------- */

static const char *const Universal[] = {
	"U-0", "Boolean", "Integer", "Bitstring", "String", "Null", "ObjID", "ObjectDes", "U-8",
	"U-9", "U-10", "U-11", "U-12", "U-13", "U-14", "U-15", "Sequence", "Set",
};
static const char *const Application[] = {
	"IpAddress", "Counter", "Gauge", "TimeTicks", "Opaque", "C-5", "Counter64",
};
static const char *const Context[] = {
	"GetRequest", "GetNextRequest", "GetResponse", "SetRequest", "Trap", "GetBulk", "Inform",
	"V2Trap", "Report",
};
static const char *const Exceptions[] = {"noSuchObject", "noSuchInstance", "endOfMibView"};
static const char *const Private[] = {"P-0"};

#define NELEMS(a) (sizeof(a) / sizeof((a)[0]))

struct class_row {
	const char *name;
	const char *const *Id;
	u_int numIDs;
};

/* Every class names itself "x" in the messages that name a class. */
static const struct class_row Class[] = {
	{"x", Universal, NELEMS(Universal)},
	{"x", Application, NELEMS(Application)},
	{"x", Context, NELEMS(Context)},
	{"x", Private, NELEMS(Private)},
	{"x", Exceptions, NELEMS(Exceptions)},
};

enum { UNIVERSAL = 0, APPLICATION = 1, CONTEXT = 2, PRIVATE = 3 };

static const char *const Form[] = {"Primitive", "Constructed"};

/* Universal ids */
enum { INTEGER = 2, STRING = 4, ASN_NULL = 5, OBJECTID = 6, SEQUENCE = 16 };
/* Application ids */
enum { IPADDR = 0, COUNTER = 1, GAUGE = 2, TIMETICKS = 3, COUNTER64 = 6 };
/* PDU types (context ids) */
enum {
	GETREQ = 0,
	GETNEXTREQ = 1,
	GETRESP = 2,
	SETREQ = 3,
	TRAP = 4,
	GETBULKREQ = 5,
	INFORMREQ = 6,
	V2TRAP = 7,
	REPORT = 8,
};

static const char *const ErrorStatus[] = {
	"noError", "tooBig", "noSuchName", "badValue", "readOnly", "genErr", "noAccess",
	"wrongType", "wrongLength", "wrongEncoding", "wrongValue", "noCreation",
	"inconsistentValue", "resourceUnavailable", "commitFailed", "undoFailed",
	"authorizationError", "notWritable", "inconsistentName",
};
static const char *const GenericTrap[] = {
	"coldStart", "warmStart", "linkDown", "linkUp", "authenticationFailure",
	"egpNeighborLoss", "enterpriseSpecific",
};
#define GT_ENTERPRISE 6

static const char *const SnmpVersion[] = {"SNMPv1", "SNMPv2c", "SNMPv2u", "SNMPv3"};

/* ---- The MIB name tree ----------------------------------------------------- */

struct obj {
	const char *desc;
	uint8_t oid;
	short child; /* index of the first child, -1 for none */
	short next;  /* index of the next sibling, -1 for none */
};

/* The MIB name tree: name, sub-identifier, first child, next sibling (-1: none). */
static constexpr struct obj mib_nodes[] = {
	{"iso", 1, 1, -1}, /* 0 */
	{"org", 3, 2, -1}, /* 1 */
	{"dod", 6, 3, -1}, /* 2 */
	{"internet", 1, 4, -1}, /* 3 */
	{"directory", 1, -1, 5}, /* 4 */
	{"mgmt", 2, 6, 206}, /* 5 */
	{"mib", 1, 7, -1}, /* 6 */
	{"system", 1, 8, 15}, /* 7 */
	{"sysDescr", 1, -1, 9}, /* 8 */
	{"sysObjectID", 2, -1, 10}, /* 9 */
	{"sysUpTime", 3, -1, 11}, /* 10 */
	{"sysContact", 4, -1, 12}, /* 11 */
	{"sysName", 5, -1, 13}, /* 12 */
	{"sysLocation", 6, -1, 14}, /* 13 */
	{"sysServices", 7, -1, -1}, /* 14 */
	{"interfaces", 2, 16, 41}, /* 15 */
	{"ifNumber", 1, -1, 17}, /* 16 */
	{"ifTable", 2, 18, -1}, /* 17 */
	{"ifEntry", 1, 19, -1}, /* 18 */
	{"ifIndex", 1, -1, 20}, /* 19 */
	{"ifDescr", 2, -1, 21}, /* 20 */
	{"ifType", 3, -1, 22}, /* 21 */
	{"ifMtu", 4, -1, 23}, /* 22 */
	{"ifSpeed", 5, -1, 24}, /* 23 */
	{"ifPhysAddress", 6, -1, 25}, /* 24 */
	{"ifAdminStatus", 7, -1, 26}, /* 25 */
	{"ifOperStatus", 8, -1, 27}, /* 26 */
	{"ifLastChange", 9, -1, 28}, /* 27 */
	{"ifInOctets", 10, -1, 29}, /* 28 */
	{"ifInUcastPkts", 11, -1, 30}, /* 29 */
	{"ifInNUcastPkts", 12, -1, 31}, /* 30 */
	{"ifInDiscards", 13, -1, 32}, /* 31 */
	{"ifInErrors", 14, -1, 33}, /* 32 */
	{"ifInUnknownProtos", 15, -1, 34}, /* 33 */
	{"ifOutOctets", 16, -1, 35}, /* 34 */
	{"ifOutUcastPkts", 17, -1, 36}, /* 35 */
	{"ifOutNUcastPkts", 18, -1, 37}, /* 36 */
	{"ifOutDiscards", 19, -1, 38}, /* 37 */
	{"ifOutErrors", 20, -1, 39}, /* 38 */
	{"ifOutQLen", 21, -1, 40}, /* 39 */
	{"ifSpecific", 22, -1, -1}, /* 40 */
	{"at", 3, 42, 47}, /* 41 */
	{"atTable", 1, 43, -1}, /* 42 */
	{"atEntry", 1, 44, -1}, /* 43 */
	{"atIfIndex", 1, -1, 45}, /* 44 */
	{"atPhysAddress", 2, -1, 46}, /* 45 */
	{"atNetAddress", 3, -1, -1}, /* 46 */
	{"ip", 4, 48, 93}, /* 47 */
	{"ipForwarding", 1, -1, 49}, /* 48 */
	{"ipDefaultTTL", 2, -1, 50}, /* 49 */
	{"ipInReceives", 3, -1, 51}, /* 50 */
	{"ipInHdrErrors", 4, -1, 52}, /* 51 */
	{"ipInAddrErrors", 5, -1, 53}, /* 52 */
	{"ipForwDatagrams", 6, -1, 54}, /* 53 */
	{"ipInUnknownProtos", 7, -1, 55}, /* 54 */
	{"ipInDiscards", 8, -1, 56}, /* 55 */
	{"ipInDelivers", 9, -1, 57}, /* 56 */
	{"ipOutRequests", 10, -1, 58}, /* 57 */
	{"ipOutDiscards", 11, -1, 59}, /* 58 */
	{"ipOutNoRoutes", 12, -1, 60}, /* 59 */
	{"ipReasmTimeout", 13, -1, 61}, /* 60 */
	{"ipReasmReqds", 14, -1, 62}, /* 61 */
	{"ipReasmOKs", 15, -1, 63}, /* 62 */
	{"ipReasmFails", 16, -1, 64}, /* 63 */
	{"ipFragOKs", 17, -1, 65}, /* 64 */
	{"ipFragFails", 18, -1, 66}, /* 65 */
	{"ipFragCreates", 19, -1, 67}, /* 66 */
	{"ipAddrTable", 20, 68, 74}, /* 67 */
	{"ipAddrEntry", 1, 69, -1}, /* 68 */
	{"ipAdEntAddr", 1, -1, 70}, /* 69 */
	{"ipAdEntIfIndex", 2, -1, 71}, /* 70 */
	{"ipAdEntNetMask", 3, -1, 72}, /* 71 */
	{"ipAdEntBcastAddr", 4, -1, 73}, /* 72 */
	{"ipAdEntReasmMaxSize", 5, -1, -1}, /* 73 */
	{"ipRoutingTable", 21, 75, 87}, /* 74 */
	{"ipRouteEntry", 1, 76, -1}, /* 75 */
	{"ipRouteDest", 1, -1, 77}, /* 76 */
	{"ipRouteIfIndex", 2, -1, 78}, /* 77 */
	{"ipRouteMetric1", 3, -1, 79}, /* 78 */
	{"ipRouteMetric2", 4, -1, 80}, /* 79 */
	{"ipRouteMetric3", 5, -1, 81}, /* 80 */
	{"ipRouteMetric4", 6, -1, 82}, /* 81 */
	{"ipRouteNextHop", 7, -1, 83}, /* 82 */
	{"ipRouteType", 8, -1, 84}, /* 83 */
	{"ipRouteProto", 9, -1, 85}, /* 84 */
	{"ipRouteAge", 10, -1, 86}, /* 85 */
	{"ipRouteMask", 11, -1, -1}, /* 86 */
	{"ipNetToMediaTable", 22, 88, -1}, /* 87 */
	{"ipNetToMediaEntry", 1, 89, -1}, /* 88 */
	{"ipNetToMediaIfIndex", 1, -1, 90}, /* 89 */
	{"ipNetToMediaPhysAddress", 2, -1, 91}, /* 90 */
	{"ipNetToMediaNetAddress", 3, -1, 92}, /* 91 */
	{"ipNetToMediaType", 4, -1, -1}, /* 92 */
	{"icmp", 5, 94, 120}, /* 93 */
	{"icmpInMsgs", 1, -1, 95}, /* 94 */
	{"icmpInErrors", 2, -1, 96}, /* 95 */
	{"icmpInDestUnreachs", 3, -1, 97}, /* 96 */
	{"icmpInTimeExcds", 4, -1, 98}, /* 97 */
	{"icmpInParmProbs", 5, -1, 99}, /* 98 */
	{"icmpInSrcQuenchs", 6, -1, 100}, /* 99 */
	{"icmpInRedirects", 7, -1, 101}, /* 100 */
	{"icmpInEchos", 8, -1, 102}, /* 101 */
	{"icmpInEchoReps", 9, -1, 103}, /* 102 */
	{"icmpInTimestamps", 10, -1, 104}, /* 103 */
	{"icmpInTimestampReps", 11, -1, 105}, /* 104 */
	{"icmpInAddrMasks", 12, -1, 106}, /* 105 */
	{"icmpInAddrMaskReps", 13, -1, 107}, /* 106 */
	{"icmpOutMsgs", 14, -1, 108}, /* 107 */
	{"icmpOutErrors", 15, -1, 109}, /* 108 */
	{"icmpOutDestUnreachs", 16, -1, 110}, /* 109 */
	{"icmpOutTimeExcds", 17, -1, 111}, /* 110 */
	{"icmpOutParmProbs", 18, -1, 112}, /* 111 */
	{"icmpOutSrcQuenchs", 19, -1, 113}, /* 112 */
	{"icmpOutRedirects", 20, -1, 114}, /* 113 */
	{"icmpOutEchos", 21, -1, 115}, /* 114 */
	{"icmpOutEchoReps", 22, -1, 116}, /* 115 */
	{"icmpOutTimestamps", 23, -1, 117}, /* 116 */
	{"icmpOutTimestampReps", 24, -1, 118}, /* 117 */
	{"icmpOutAddrMasks", 25, -1, 119}, /* 118 */
	{"icmpOutAddrMaskReps", 26, -1, -1}, /* 119 */
	{"tcp", 6, 121, 142}, /* 120 */
	{"tcpRtoAlgorithm", 1, -1, 122}, /* 121 */
	{"tcpRtoMin", 2, -1, 123}, /* 122 */
	{"tcpRtoMax", 3, -1, 124}, /* 123 */
	{"tcpMaxConn", 4, -1, 125}, /* 124 */
	{"tcpActiveOpens", 5, -1, 126}, /* 125 */
	{"tcpPassiveOpens", 6, -1, 127}, /* 126 */
	{"tcpAttemptFails", 7, -1, 128}, /* 127 */
	{"tcpEstabResets", 8, -1, 129}, /* 128 */
	{"tcpCurrEstab", 9, -1, 130}, /* 129 */
	{"tcpInSegs", 10, -1, 131}, /* 130 */
	{"tcpOutSegs", 11, -1, 132}, /* 131 */
	{"tcpRetransSegs", 12, -1, 133}, /* 132 */
	{"tcpConnTable", 13, 134, 140}, /* 133 */
	{"tcpConnEntry", 1, 135, -1}, /* 134 */
	{"tcpConnState", 1, -1, 136}, /* 135 */
	{"tcpConnLocalAddress", 2, -1, 137}, /* 136 */
	{"tcpConnLocalPort", 3, -1, 138}, /* 137 */
	{"tcpConnRemAddress", 4, -1, 139}, /* 138 */
	{"tcpConnRemPort", 5, -1, -1}, /* 139 */
	{"tcpInErrs", 14, -1, 141}, /* 140 */
	{"tcpOutRsts", 15, -1, -1}, /* 141 */
	{"udp", 7, 143, 151}, /* 142 */
	{"udpInDatagrams", 1, -1, 144}, /* 143 */
	{"udpNoPorts", 2, -1, 145}, /* 144 */
	{"udpInErrors", 3, -1, 146}, /* 145 */
	{"udpOutDatagrams", 4, -1, 147}, /* 146 */
	{"udpTable", 5, 148, -1}, /* 147 */
	{"udpEntry", 1, 149, -1}, /* 148 */
	{"udpLocalAddress", 1, -1, 150}, /* 149 */
	{"udpLocalPort", 2, -1, -1}, /* 150 */
	{"egp", 8, 152, 174}, /* 151 */
	{"egpInMsgs", 1, -1, 153}, /* 152 */
	{"egpInErrors", 2, -1, 154}, /* 153 */
	{"egpOutMsgs", 3, -1, 155}, /* 154 */
	{"egpOutErrors", 4, -1, 156}, /* 155 */
	{"egpNeighTable", 5, 157, 173}, /* 156 */
	{"egpNeighEntry", 1, 158, -1}, /* 157 */
	{"egpNeighState", 1, -1, 159}, /* 158 */
	{"egpNeighAddr", 2, -1, 160}, /* 159 */
	{"egpNeighAs", 3, -1, 161}, /* 160 */
	{"egpNeighInMsgs", 4, -1, 162}, /* 161 */
	{"egpNeighInErrs", 5, -1, 163}, /* 162 */
	{"egpNeighOutMsgs", 6, -1, 164}, /* 163 */
	{"egpNeighOutErrs", 7, -1, 165}, /* 164 */
	{"egpNeighInErrMsgs", 8, -1, 166}, /* 165 */
	{"egpNeighOutErrMsgs", 9, -1, 167}, /* 166 */
	{"egpNeighStateUps", 10, -1, 168}, /* 167 */
	{"egpNeighStateDowns", 11, -1, 169}, /* 168 */
	{"egpNeighIntervalHello", 12, -1, 170}, /* 169 */
	{"egpNeighIntervalPoll", 13, -1, 171}, /* 170 */
	{"egpNeighMode", 14, -1, 172}, /* 171 */
	{"egpNeighEventTrigger", 15, -1, -1}, /* 172 */
	{"egpAs", 6, -1, -1}, /* 173 */
	{"transmission", 10, -1, 175}, /* 174 */
	{"snmp", 11, 176, -1}, /* 175 */
	{"snmpInPkts", 1, -1, 177}, /* 176 */
	{"snmpOutPkts", 2, -1, 178}, /* 177 */
	{"snmpInBadVersions", 3, -1, 179}, /* 178 */
	{"snmpInBadCommunityNames", 4, -1, 180}, /* 179 */
	{"snmpInBadCommunityUses", 5, -1, 181}, /* 180 */
	{"snmpInASNParseErrs", 6, -1, 182}, /* 181 */
	{"snmpInBadTypes", 7, -1, 183}, /* 182 */
	{"snmpInTooBigs", 8, -1, 184}, /* 183 */
	{"snmpInNoSuchNames", 9, -1, 185}, /* 184 */
	{"snmpInBadValues", 10, -1, 186}, /* 185 */
	{"snmpInReadOnlys", 11, -1, 187}, /* 186 */
	{"snmpInGenErrs", 12, -1, 188}, /* 187 */
	{"snmpInTotalReqVars", 13, -1, 189}, /* 188 */
	{"snmpInTotalSetVars", 14, -1, 190}, /* 189 */
	{"snmpInGetRequests", 15, -1, 191}, /* 190 */
	{"snmpInGetNexts", 16, -1, 192}, /* 191 */
	{"snmpInSetRequests", 17, -1, 193}, /* 192 */
	{"snmpInGetResponses", 18, -1, 194}, /* 193 */
	{"snmpInTraps", 19, -1, 195}, /* 194 */
	{"snmpOutTooBigs", 20, -1, 196}, /* 195 */
	{"snmpOutNoSuchNames", 21, -1, 197}, /* 196 */
	{"snmpOutBadValues", 22, -1, 198}, /* 197 */
	{"snmpOutReadOnlys", 23, -1, 199}, /* 198 */
	{"snmpOutGenErrs", 24, -1, 200}, /* 199 */
	{"snmpOutGetRequests", 25, -1, 201}, /* 200 */
	{"snmpOutGetNexts", 26, -1, 202}, /* 201 */
	{"snmpOutSetRequests", 27, -1, 203}, /* 202 */
	{"snmpOutGetResponses", 28, -1, 204}, /* 203 */
	{"snmpOutTraps", 29, -1, 205}, /* 204 */
	{"snmpEnableAuthTraps", 30, -1, -1}, /* 205 */
	{"experimental", 3, -1, 207}, /* 206 */
	{"private", 4, 208, 311}, /* 207 */
	{"enterprises", 1, 209, -1}, /* 208 */
	{"proteon", 1, -1, 210}, /* 209 */
	{"ibm", 2, -1, 211}, /* 210 */
	{"cmu", 3, -1, 212}, /* 211 */
	{"unix", 4, -1, 213}, /* 212 */
	{"acc", 5, -1, 214}, /* 213 */
	{"twg", 6, -1, 215}, /* 214 */
	{"cayman", 7, -1, 216}, /* 215 */
	{"nysernet", 8, -1, 217}, /* 216 */
	{"cisco", 9, -1, 218}, /* 217 */
	{"nsc", 10, -1, 219}, /* 218 */
	{"hp", 11, -1, 220}, /* 219 */
	{"epilogue", 12, -1, 221}, /* 220 */
	{"utennessee", 13, -1, 222}, /* 221 */
	{"bbn", 14, -1, 223}, /* 222 */
	{"xylogics", 15, -1, 224}, /* 223 */
	{"unisys", 16, -1, 225}, /* 224 */
	{"canstar", 17, -1, 226}, /* 225 */
	{"wellfleet", 18, -1, 227}, /* 226 */
	{"trw", 19, -1, 228}, /* 227 */
	{"mit", 20, -1, 229}, /* 228 */
	{"eon", 21, -1, 230}, /* 229 */
	{"spartacus", 22, -1, 231}, /* 230 */
	{"excelan", 23, -1, 232}, /* 231 */
	{"spider", 24, -1, 233}, /* 232 */
	{"nsfnet", 25, -1, 234}, /* 233 */
	{"sytek", 26, -1, 235}, /* 234 */
	{"intergraph", 27, -1, 236}, /* 235 */
	{"interlan", 28, -1, 237}, /* 236 */
	{"vitalink", 29, -1, 238}, /* 237 */
	{"ulana", 30, -1, 239}, /* 238 */
	{"nswc", 31, -1, 240}, /* 239 */
	{"santacruzoperation", 32, -1, 241}, /* 240 */
	{"xyplex", 33, -1, 242}, /* 241 */
	{"cray", 34, -1, 243}, /* 242 */
	{"bellnorthernresearch", 35, -1, 244}, /* 243 */
	{"dec", 36, -1, 245}, /* 244 */
	{"touch", 37, -1, 246}, /* 245 */
	{"networkresearchcorp", 38, -1, 247}, /* 246 */
	{"baylor", 39, -1, 248}, /* 247 */
	{"nmfeccllnl", 40, -1, 249}, /* 248 */
	{"sri", 41, -1, 250}, /* 249 */
	{"sun", 42, -1, 251}, /* 250 */
	{"3com", 43, -1, 252}, /* 251 */
	{"cmc", 44, -1, 253}, /* 252 */
	{"synoptics", 45, -1, 254}, /* 253 */
	{"cheyenne", 46, -1, 255}, /* 254 */
	{"prime", 47, -1, 256}, /* 255 */
	{"mcnc", 48, -1, 257}, /* 256 */
	{"chipcom", 49, -1, 258}, /* 257 */
	{"opticaldatasystems", 50, -1, 259}, /* 258 */
	{"gated", 51, -1, 260}, /* 259 */
	{"cabletron", 52, -1, 261}, /* 260 */
	{"apollo", 53, -1, 262}, /* 261 */
	{"desktalksystems", 54, -1, 263}, /* 262 */
	{"ssds", 55, -1, 264}, /* 263 */
	{"castlerock", 56, -1, 265}, /* 264 */
	{"mips", 57, -1, 266}, /* 265 */
	{"tgv", 58, -1, 267}, /* 266 */
	{"silicongraphics", 59, -1, 268}, /* 267 */
	{"ubc", 60, -1, 269}, /* 268 */
	{"merit", 61, -1, 270}, /* 269 */
	{"fibercom", 62, -1, 271}, /* 270 */
	{"apple", 63, -1, 272}, /* 271 */
	{"gandalf", 64, -1, 273}, /* 272 */
	{"dartmouth", 65, -1, 274}, /* 273 */
	{"davidsystems", 66, -1, 275}, /* 274 */
	{"reuter", 67, -1, 276}, /* 275 */
	{"cornell", 68, -1, 277}, /* 276 */
	{"tmac", 69, -1, 278}, /* 277 */
	{"locus", 70, -1, 279}, /* 278 */
	{"nasa", 71, -1, 280}, /* 279 */
	{"retix", 72, -1, 281}, /* 280 */
	{"boeing", 73, -1, 282}, /* 281 */
	{"att", 74, -1, 283}, /* 282 */
	{"ungermannbass", 75, -1, 284}, /* 283 */
	{"digitalanalysis", 76, -1, 285}, /* 284 */
	{"hplanman", 77, -1, 286}, /* 285 */
	{"netlabs", 78, -1, 287}, /* 286 */
	{"icl", 79, -1, 288}, /* 287 */
	{"auspex", 80, -1, 289}, /* 288 */
	{"lannet", 81, -1, 290}, /* 289 */
	{"ncd", 82, -1, 291}, /* 290 */
	{"raycom", 83, -1, 292}, /* 291 */
	{"pirellifocom", 84, -1, 293}, /* 292 */
	{"datability", 85, -1, 294}, /* 293 */
	{"networkappltech", 86, -1, 295}, /* 294 */
	{"link", 87, -1, 296}, /* 295 */
	{"nyu", 88, -1, 297}, /* 296 */
	{"rnd", 89, -1, 298}, /* 297 */
	{"intercon", 90, -1, 299}, /* 298 */
	{"learningtree", 91, -1, 300}, /* 299 */
	{"webstercomputer", 92, -1, 301}, /* 300 */
	{"frontier", 93, -1, 302}, /* 301 */
	{"nokia", 94, -1, 303}, /* 302 */
	{"allenbradley", 95, -1, 304}, /* 303 */
	{"cern", 96, -1, 305}, /* 304 */
	{"sigma", 97, -1, 306}, /* 305 */
	{"emergingtech", 98, -1, 307}, /* 306 */
	{"snmpresearch", 99, -1, 308}, /* 307 */
	{"ohiostate", 100, -1, 309}, /* 308 */
	{"ultra", 101, -1, 310}, /* 309 */
	{"ccur", 136, -1, -1}, /* 310 */
	{"security", 5, -1, 312}, /* 311 */
	{"snmpV2", 6, 313, -1}, /* 312 */
	{"snmpModules", 3, 314, -1}, /* 313 */
	{"snmpFrameworkMIB", 10, 315, 323}, /* 314 */
	{"snmpFrameworkAdmin", 1, -1, 316}, /* 315 */
	{"snmpFrameworkMIBObjects", 2, 317, 322}, /* 316 */
	{"snmpEngine", 1, 318, -1}, /* 317 */
	{"snmpEngineID", 1, -1, 319}, /* 318 */
	{"snmpEngineBoots", 2, -1, 320}, /* 319 */
	{"snmpEngineTime", 3, -1, 321}, /* 320 */
	{"snmpEngineMaxMessageSize", 4, -1, -1}, /* 321 */
	{"snmpFrameworkMIBConformance", 3, -1, -1}, /* 322 */
	{"snmpMPDMIB", 11, 324, 333}, /* 323 */
	{"snmpMPDAdmin", 1, -1, 325}, /* 324 */
	{"snmpMPDMIBObjects", 2, 326, 330}, /* 325 */
	{"snmpMPDStats", 1, 327, -1}, /* 326 */
	{"snmpUnknownSecurityModels", 1, -1, 328}, /* 327 */
	{"snmpInvalidMsgs", 2, -1, 329}, /* 328 */
	{"snmpUnknownPDUHandlers", 3, -1, -1}, /* 329 */
	{"snmpMPDMIBConformance", 3, 331, -1}, /* 330 */
	{"snmpMPDMIBCompliances", 1, -1, 332}, /* 331 */
	{"snmpMPDMIBGroups", 2, -1, -1}, /* 332 */
	{"snmpUsmMIB", 15, 334, -1}, /* 333 */
	{"usmMIBObjects", 1, 335, 359}, /* 334 */
	{"usmStats", 1, 336, 342}, /* 335 */
	{"usmStatsUnsupportedSecLevels", 1, -1, 337}, /* 336 */
	{"usmStatsNotInTimeWindows", 2, -1, 338}, /* 337 */
	{"usmStatsUnknownUserNames", 3, -1, 339}, /* 338 */
	{"usmStatsUnknownEngineIDs", 4, -1, 340}, /* 339 */
	{"usmStatsWrongDigests", 5, -1, 341}, /* 340 */
	{"usmStatsDecryptionErrors", 6, -1, -1}, /* 341 */
	{"usmUser", 2, 343, -1}, /* 342 */
	{"usmUserSpinLock", 1, -1, 344}, /* 343 */
	{"usmUserTable", 2, 345, -1}, /* 344 */
	{"usmUserEntry", 1, 346, -1}, /* 345 */
	{"usmUserEngineID", 1, -1, 347}, /* 346 */
	{"usmUserName", 2, -1, 348}, /* 347 */
	{"usmUserSecurityName", 3, -1, 349}, /* 348 */
	{"usmUserCloneFrom", 4, -1, 350}, /* 349 */
	{"usmUserAuthProtocol", 5, -1, 351}, /* 350 */
	{"usmUserAuthKeyChange", 6, -1, 352}, /* 351 */
	{"usmUserOwnAuthKeyChange", 7, -1, 353}, /* 352 */
	{"usmUserPrivProtocol", 8, -1, 354}, /* 353 */
	{"usmUserPrivKeyChange", 9, -1, 355}, /* 354 */
	{"usmUserOwnPrivKeyChange", 10, -1, 356}, /* 355 */
	{"usmUserPublic", 11, -1, 357}, /* 356 */
	{"usmUserStorageType", 12, -1, 358}, /* 357 */
	{"usmUserStatus", 13, -1, -1}, /* 358 */
	{"usmMIBConformance", 2, 360, -1}, /* 359 */
	{"usmMIBCompliances", 1, -1, 361}, /* 360 */
	{"usmMIBGroups", 2, -1, -1}, /* 361 */
};

static_assert(NELEMS(mib_nodes) == 362);

static const struct obj *node_at(int i)
{
	return i < 0 ? NULL : &mib_nodes[i];
}

static const struct obj *const mibroot = &mib_nodes[0];

/* Abbreviations of common prefixes, by the BER encoding of their identifier. */
struct obj_abrev {
	const char *prefix;
	int node;
	const u_char *oid;
	u_int oid_len;
};

static const u_char mib_oid[] = {0x2b, 6, 1, 2, 1};
static const u_char enterprises_oid[] = {0x2b, 6, 1, 4, 1};
static const u_char experimental_oid[] = {0x2b, 6, 1, 3};
static const u_char snmpmodules_oid[] = {0x2b, 6, 1, 6, 3};

static int find_node(const char *name)
{
	for (int i = 0; i < (int)NELEMS(mib_nodes); i++)
		if (strcmp(mib_nodes[i].desc, name) == 0)
			return i;
	return -1;
}

/* ---- Elements ----------------------------------------------------------- */

enum be_type {
	BE_ANY = 255,
	BE_NONE = 0,
	BE_NULL = 1,
	BE_OCTET = 2,
	BE_OID = 3,
	BE_INT = 4,
	BE_UNS = 5,
	BE_STR = 6,
	BE_SEQ = 7,
	BE_INETADDR = 8,
	BE_PDU = 9,
	BE_UNS64 = 10,
	BE_NOSUCHOBJECT = 128,
	BE_NOSUCHINST = 129,
	BE_ENDOFMIBVIEW = 130,
};

struct be {
	uint32_t asnlen;
	union {
		const u_char *raw;
		int32_t integer;
		uint32_t uns;
		const u_char *str;
		struct {
			uint32_t high;
			uint32_t low;
		} uns64;
	} data;
	u_short id;
	u_char form, cls;
	u_char type;
};

#define TCHECK(p, n)                            \
	do {                                    \
		if (!have_bytes((p), (n))) {    \
			nd_printf(SNMP_TRUNC);     \
			return -1;              \
		}                               \
	} while (0)

/*
 * One element at p with len bytes available: its header and content length,
 * or -1 after a message.
 */
static int asn1_parse(const u_char *p, u_int len, struct be *elem)
{
	u_char form, cls;
	u_char id;
	int hdr;

	elem->asnlen = 0;
	elem->type = BE_ANY;
	if (len < 1) {
		nd_printf("[nothing to parse]");
		return -1;
	}
	TCHECK(p, 1);

	cls = (u_char)(*p >> 6);
	form = (u_char)((*p >> 5) & 1);
	id = (u_char)(*p & 0x1f);
	len--;
	hdr = 1;
	p++;
	if (id == 0x1f) {
		/* an extended tag: 7 bits a byte, the id kept in 8 bits */
		id = 0;
		for (;;) {
			if (len < 1) {
				nd_printf("[Xtagfield?]");
				return -1;
			}
			TCHECK(p, 1);
			const u_char c = *p;
			id = (u_char)((id << 7) | (c & 0x7f));
			len--;
			hdr++;
			p++;
			if (!(c & 0x80))
				break;
		}
	}
	if (len < 1) {
		nd_printf("[no asnlen]");
		return -1;
	}
	TCHECK(p, 1);
	uint32_t elen = *p++;
	len--;
	hdr++;
	if (elen & 0x80) {
		u_int i = elen & 0x7f;
		if (len < i) {
			nd_printf("[asnlen? %d<%d]", (int)len, (int)i);
			return -1;
		}
		TCHECK(p, i);
		for (elen = 0; i-- > 0; len--, hdr++)
			elen = (elen << 8) | *p++;
	}
	if (len < elen) {
		nd_printf("[len%d<asnlen%u]", (int)len, elen);
		return -1;
	}
	if (id >= Class[cls].numIDs) {
		nd_printf("[id?%c/%s/%d]", *Form[form], Class[cls].name, id);
		return -1;
	}
	elem->asnlen = elen;
	elem->form = form;
	elem->cls = cls;
	elem->id = id;

	if (form == 0) {
		switch (cls) {
		case UNIVERSAL:
			switch (id) {
			case STRING:
				elem->type = BE_STR;
				elem->data.str = p;
				break;
			case INTEGER: {
				TCHECK(p, elen);
				/* no content bytes: 0, and nothing past them is read */
				int32_t data = (elen != 0 && (*p & 0x80)) ? -1 : 0;
				for (uint32_t i = 0; i < elen; i++)
					data = (int32_t)((uint32_t)data << 8 | p[i]);
				elem->type = BE_INT;
				elem->data.integer = data;
				break;
			}
			case OBJECTID:
				elem->type = BE_OID;
				elem->data.raw = p;
				break;
			case ASN_NULL:
				elem->type = BE_NULL;
				elem->data.raw = NULL;
				break;
			default:
				elem->type = BE_OCTET;
				elem->data.raw = p;
				nd_printf("[P/U/%s]", Class[cls].Id[id]);
				break;
			}
			break;
		case APPLICATION:
			switch (id) {
			case IPADDR:
				elem->type = BE_INETADDR;
				elem->data.raw = p;
				break;
			case COUNTER:
			case GAUGE:
			case TIMETICKS: {
				TCHECK(p, elen);
				uint32_t data = 0;
				for (uint32_t i = 0; i < elen; i++)
					data = (data << 8) | p[i];
				elem->type = BE_UNS;
				elem->data.uns = data;
				break;
			}
			case COUNTER64: {
				TCHECK(p, elen);
				uint32_t high = 0, low = 0;
				for (uint32_t i = 0; i < elen; i++) {
					high = (high << 8) | (low >> 24);
					low = (low << 8) | p[i];
				}
				elem->type = BE_UNS64;
				elem->data.uns64.high = high;
				elem->data.uns64.low = low;
				break;
			}
			default:
				elem->type = BE_OCTET;
				elem->data.raw = p;
				nd_printf("[P/A/%s]", Class[cls].Id[id]);
				break;
			}
			break;
		case CONTEXT:
			switch (id) {
			case 0:
				elem->type = BE_NOSUCHOBJECT;
				break;
			case 1:
				elem->type = BE_NOSUCHINST;
				break;
			case 2:
				elem->type = BE_ENDOFMIBVIEW;
				break;
			default:
				break;
			}
			elem->data.raw = NULL;
			break;
		default:
			nd_printf("[P/%s/%s]", Class[cls].name, Class[cls].Id[id]);
			TCHECK(p, elen);
			elem->type = BE_OCTET;
			elem->data.raw = p;
			break;
		}
	} else {
		switch (cls) {
		case UNIVERSAL:
			if (id == SEQUENCE) {
				elem->type = BE_SEQ;
			} else {
				elem->type = BE_OCTET;
				nd_printf("C/U/%s", Class[cls].Id[id]);
			}
			break;
		case CONTEXT:
			elem->type = BE_PDU;
			break;
		default:
			elem->type = BE_OCTET;
			nd_printf("C/%s/%s", Class[cls].name, Class[cls].Id[id]);
			break;
		}
		elem->data.raw = p;
	}
	return (int)elen + hdr;
}

/* The walk through the name tree while an identifier prints. */
static const struct obj *objp;

static void obj_print(u_int o, int suppressdelim)
{
	if (objp != NULL) {
		while (objp != NULL && objp->oid != o)
			objp = node_at(objp->next);
	}
	if (objp != NULL) {
		nd_printf(suppressdelim ? "%s" : ".%s", objp->desc);
		objp = node_at(objp->child);
	} else {
		nd_printf(suppressdelim ? "%u" : ".%u", o);
	}
}

static int oid_print(const struct be *elem)
{
	static const struct obj_abrev obj_abrev_list[] = {
		{"", find_node("mib"), mib_oid, sizeof(mib_oid)},
		{"E:", find_node("enterprises"), enterprises_oid, sizeof(enterprises_oid)},
		{"X:", find_node("experimental"), experimental_oid, sizeof(experimental_oid)},
		{"S:", find_node("snmpModules"), snmpmodules_oid, sizeof(snmpmodules_oid)},
	};
	const u_char *p = elem->data.raw;
	uint32_t i = elem->asnlen;
	int first = -1;
	u_int o = 0;

	objp = NULL;
	if (!gndo->ndo_nflag && elem->asnlen > 2) {
		for (const auto &a : obj_abrev_list) {
			/* only a prefix of the identifier itself */
			if (a.oid_len > elem->asnlen)
				continue;
			TCHECK(p, a.oid_len);
			if (memcmp(a.oid, p, a.oid_len) == 0) {
				objp = node_at(mib_nodes[a.node].child);
				i -= a.oid_len;
				p += a.oid_len;
				nd_printf("%s", a.prefix);
				first = 1;
				break;
			}
		}
	}

	for (; i-- > 0; p++) {
		TCHECK(p, 1);
		o = (o << 7) | (*p & 0x7f);
		if (*p & 0x80)
			continue;
		/* the first sub-identifier holds two components, 40x + y */
		if (first < 0) {
			if (!gndo->ndo_nflag)
				objp = mibroot;
			first = 0;
			u_int s = o / 40;
			if (s > 2)
				s = 2;
			obj_print(s, first);
			o -= s * 40;
		}
		obj_print(o, first);
		if (--first < 0)
			first = 0;
		o = 0;
	}
	return 0;
}

static int asn1_print(const struct be *elem)
{
	const u_char *p = elem->data.raw;
	uint32_t asnlen = elem->asnlen;

	switch (elem->type) {
	case BE_OCTET:
		TCHECK(p, asnlen);
		for (uint32_t i = 0; i < asnlen; i++)
			nd_printf("_%.2x", p[i]);
		break;
	case BE_NULL:
		break;
	case BE_OID:
		return oid_print(elem);
	case BE_INT:
		nd_printf("%d", elem->data.integer);
		break;
	case BE_UNS:
		nd_printf("%u", elem->data.uns);
		break;
	case BE_UNS64:
		if (elem->data.uns64.high == 0)
			nd_printf("%u", elem->data.uns64.low);
		else
			nd_printf("%" PRIu64 ".000000",
			    (uint64_t)elem->data.uns64.high << 32 | elem->data.uns64.low);
		break;
	case BE_STR: {
		TCHECK(p, asnlen);
		int printable = 1;
		for (uint32_t i = 0; printable && i < asnlen; i++) {
			const u_char c = p[i];
			printable = (c >= 0x20 && c < 0x7f) || c == ' ' || (c >= '\t' && c <= '\r');
		}
		if (printable) {
			nd_printf("\"");
			if (fn_printn(p, asnlen, gndo->ndo_snapend)) {
				nd_printf("\"");
				nd_printf(SNMP_TRUNC);
				return -1;
			}
			nd_printf("\"");
		} else {
			for (uint32_t i = 0; i < asnlen; i++)
				nd_printf(i == 0 ? "%.2x" : "_%.2x", p[i]);
		}
		break;
	}
	case BE_SEQ:
		nd_printf("Seq(%u)", asnlen);
		break;
	case BE_INETADDR:
		if (asnlen != 4)
			nd_printf("[inetaddr len!=%d]", 4);
		TCHECK(p, asnlen);
		for (uint32_t i = 0; i < asnlen; i++)
			nd_printf(i == 0 ? "%u" : ".%u", p[i]);
		break;
	case BE_NOSUCHOBJECT:
	case BE_NOSUCHINST:
	case BE_ENDOFMIBVIEW:
		nd_printf("[%s]", Class[4].Id[elem->type - BE_NOSUCHOBJECT]);
		break;
	case BE_PDU:
		nd_printf("%s(%u)", Class[CONTEXT].Id[elem->id], asnlen);
		break;
	case BE_ANY:
		nd_printf("[BE_ANY!?]");
		break;
	default:
		nd_printf("[be!?]");
		break;
	}
	return 0;
}

/*
 * A text field from the wire, "%.*s"-style (at most n bytes, ending at a
 * zero byte), with control characters escaped; all n bytes must be captured.
 */
static int text_print(const char *prefix, const u_char *p, uint32_t n)
{
	TCHECK(p, n);
	nd_printf("%s", prefix);
	fn_printzp(p, n, NULL);
	nd_printf(" ");
	return 0;
}

/* ---- Messages ------------------------------------------------------------ */

static const char *error_status_name(int32_t v, char *buf, size_t n)
{
	if (v >= 0 && (size_t)v < NELEMS(ErrorStatus))
		return ErrorStatus[v];
	nd_snprintf(buf, n, "err=%u", (uint32_t)v);
	return buf;
}

/* Parse into elem; on a type other than `want`, print msg and the value. */
#define PARSE_EXPECT(np, length, elem, want, msg)                \
	do {                                                     \
		if ((count = asn1_parse((np), (length), &(elem))) < 0) \
			return;                                  \
		if ((elem).type != (want)) {                     \
			nd_printf(msg);                             \
			asn1_print(&(elem));                     \
			return;                                  \
		}                                                \
	} while (0)

static void varbind_print(u_char pduid, const u_char *np, u_int length)
{
	struct be elem;
	int count;

	PARSE_EXPECT(np, length, elem, BE_SEQ, "[!SEQ of varbind]");
	if ((u_int)count < length)
		nd_printf("[%d extra after SEQ of varbind]", (int)(length - count));
	length = elem.asnlen;
	np = elem.data.raw;

	while (length > 0) {
		nd_printf(" ");
		PARSE_EXPECT(np, length, elem, BE_SEQ, "[!varbind]");
		const u_char *vbend = np + count;
		const u_int vblength = length - count;
		length = elem.asnlen;
		np = elem.data.raw;

		PARSE_EXPECT(np, length, elem, BE_OID, "[objName!=OID]");
		if (asn1_print(&elem) < 0)
			return;
		length -= count;
		np += count;

		const int request = pduid == GETREQ || pduid == GETNEXTREQ || pduid == GETBULKREQ;
		if (!request)
			nd_printf("=");
		if ((count = asn1_parse(np, length, &elem)) < 0)
			return;
		if (request) {
			if (elem.type != BE_NULL) {
				nd_printf("[objVal!=NULL]");
				if (asn1_print(&elem) < 0)
					return;
			}
		} else if (elem.type != BE_NULL) {
			if (asn1_print(&elem) < 0)
				return;
		}
		length = vblength;
		np = vbend;
	}
}

static void snmppdu_print(u_short pduid, const u_char *np, u_int length)
{
	struct be elem;
	int count;
	int32_t error = 0;
	char errbuf[20];

	PARSE_EXPECT(np, length, elem, BE_INT, "[reqId!=INT]");
	if (gndo->ndo_vflag)
		nd_printf("R=%d ", elem.data.integer);
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[errorStatus!=INT]");
	const int strict = pduid == GETREQ || pduid == GETNEXTREQ || pduid == SETREQ ||
	    pduid == INFORMREQ || pduid == V2TRAP || pduid == REPORT;
	if (strict && elem.data.integer != 0) {
		nd_printf("[errorStatus(%s)!=0]", error_status_name(elem.data.integer, errbuf,
		    sizeof(errbuf)));
	} else if (pduid == GETBULKREQ) {
		nd_printf(" N=%d", elem.data.integer);
	} else if (elem.data.integer != 0) {
		nd_printf(" %s", error_status_name(elem.data.integer, errbuf, sizeof(errbuf)));
		error = elem.data.integer;
	}
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[errorIndex!=INT]");
	if (strict && elem.data.integer != 0) {
		nd_printf("[errorIndex(%d)!=0]", elem.data.integer);
	} else if (pduid == GETBULKREQ) {
		nd_printf(" M=%d", elem.data.integer);
	} else if (elem.data.integer != 0) {
		if (!error)
			nd_printf("[errorIndex(%d) w/o errorStatus]", elem.data.integer);
		else
			nd_printf("@%d", elem.data.integer);
	} else if (error) {
		nd_printf("[errorIndex==0]");
	}
	length -= count;
	np += count;

	varbind_print((u_char)pduid, np, length);
}

static void trappdu_print(const u_char *np, u_int length)
{
	struct be elem;
	int count;

	nd_printf(" ");
	PARSE_EXPECT(np, length, elem, BE_OID, "[enterprise!=OID]");
	if (asn1_print(&elem) < 0)
		return;
	length -= count;
	np += count;
	nd_printf(" ");

	PARSE_EXPECT(np, length, elem, BE_INETADDR, "[agent-addr!=INETADDR]");
	if (asn1_print(&elem) < 0)
		return;
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[generic-trap!=INT]");
	const int32_t generic = elem.data.integer;
	if (generic >= 0 && (size_t)generic < NELEMS(GenericTrap))
		nd_printf(" %s", GenericTrap[generic]);
	else
		nd_printf(" gt=%d", generic);
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[specific-trap!=INT]");
	if (generic == GT_ENTERPRISE)
		nd_printf(" s=%d", elem.data.integer);
	else if (elem.data.integer != 0)
		nd_printf("[specific-trap(%d)!=0]", elem.data.integer);
	length -= count;
	np += count;
	nd_printf(" ");

	PARSE_EXPECT(np, length, elem, BE_UNS, "[time-stamp!=TIMETICKS]");
	if (asn1_print(&elem) < 0)
		return;
	length -= count;
	np += count;

	varbind_print(TRAP, np, length);
}

static void pdu_print(const u_char *np, u_int length, int version)
{
	struct be pdu;
	int count;

	if ((count = asn1_parse(np, length, &pdu)) < 0)
		return;
	if (pdu.type != BE_PDU) {
		nd_printf("[no PDU]");
		return;
	}
	if ((u_int)count < length)
		nd_printf("[%d extra after PDU]", (int)(length - count));
	if (gndo->ndo_vflag)
		nd_printf("{ ");
	if (asn1_print(&pdu) < 0)
		return;
	nd_printf(" ");
	if (version == 0 && (pdu.id == GETBULKREQ || pdu.id == INFORMREQ || pdu.id == V2TRAP ||
	    pdu.id == REPORT)) {
		nd_printf("[v2 PDU in v1 message]");
		return;
	}
	if (version == 1 && pdu.id == TRAP) {
		nd_printf("[v1 PDU in v2 message]");
		return;
	}
	if (pdu.id == TRAP)
		trappdu_print(pdu.data.raw, pdu.asnlen);
	else
		snmppdu_print(pdu.id, pdu.data.raw, pdu.asnlen);
	if (gndo->ndo_vflag)
		nd_printf(" } ");
}

static void scopedpdu_print(const u_char *np, u_int length, int version)
{
	struct be elem;
	int count;

	PARSE_EXPECT(np, length, elem, BE_SEQ, "[!scoped PDU]");
	length = elem.asnlen;
	np = elem.data.raw;

	PARSE_EXPECT(np, length, elem, BE_STR, "[contextEngineID!=STR]");
	if (!have_bytes(elem.data.str, elem.asnlen)) {
		nd_printf(SNMP_TRUNC);
		return;
	}
	nd_printf("E= ");
	for (uint32_t i = 0; i < elem.asnlen; i++)
		nd_printf("0x%02X", elem.data.str[i]);
	nd_printf(" ");
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[contextName!=STR]");
	if (text_print("C=", elem.data.str, elem.asnlen) < 0)
		return;
	length -= count;
	np += count;

	pdu_print(np, length, version);
}

static void community_print(const u_char *np, u_int length, int version)
{
	struct be elem;
	int count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[comm!=STR]");
	if (!have_bytes(elem.data.str, elem.asnlen)) {
		nd_printf(SNMP_TRUNC);
		return;
	}
	/* the default community is not worth a word */
	if (!(elem.asnlen == 6 && memcmp("public", elem.data.str, 6) == 0)) {
		text_print("C=", elem.data.str, elem.asnlen);
	}
	length -= count;
	np += count;

	pdu_print(np, length, version);
}

static void usm_print(const u_char *np, u_int length)
{
	struct be elem;
	int count;

	PARSE_EXPECT(np, length, elem, BE_SEQ, "[!usm]");
	length = elem.asnlen;
	np = elem.data.raw;

	PARSE_EXPECT(np, length, elem, BE_STR, "[msgAuthoritativeEngineID!=STR]");
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[msgAuthoritativeEngineBoots!=INT]");
	if (gndo->ndo_vflag)
		nd_printf("B=%d ", elem.data.integer);
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[msgAuthoritativeEngineTime!=INT]");
	if (gndo->ndo_vflag)
		nd_printf("T=%d ", elem.data.integer);
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[msgUserName!=STR]");
	if (text_print("U=", elem.data.str, elem.asnlen) < 0)
		return;
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[msgAuthenticationParameters!=STR]");
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[msgPrivacyParameters!=STR]");
	length -= count;
	np += count;

	if (length != 0)
		nd_printf("[%d extra after usm SEQ]", (int)length);
}

static void v3msg_print(const u_char *np, u_int length)
{
	struct be elem;
	int count;

	PARSE_EXPECT(np, length, elem, BE_SEQ, "[!message]");
	const u_char *xnp = np + count;
	const u_int xlength = length - count;
	length = elem.asnlen;
	np = elem.data.raw;

	if (gndo->ndo_vflag)
		nd_printf("{ ");

	PARSE_EXPECT(np, length, elem, BE_INT, "[msgID!=INT]");
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_INT, "[msgMaxSize!=INT]");
	length -= count;
	np += count;

	PARSE_EXPECT(np, length, elem, BE_STR, "[msgFlags!=STR]");
	if (elem.asnlen != 1) {
		nd_printf("[msgFlags size %d]", (int)elem.asnlen);
		return;
	}
	if (!have_bytes(elem.data.str, 1)) {
		nd_printf(SNMP_TRUNC);
		return;
	}
	const u_char flags = elem.data.str[0];
	if (flags != 0x00 && flags != 0x01 && flags != 0x03 && flags != 0x04 && flags != 0x05 &&
	    flags != 0x07) {
		nd_printf("[msgFlags=0x%02X]", flags);
		return;
	}
	length -= count;
	np += count;
	nd_printf("F=%s%s%s ", flags & 0x01 ? "a" : "", flags & 0x02 ? "p" : "",
	    flags & 0x04 ? "r" : "");

	PARSE_EXPECT(np, length, elem, BE_INT, "[msgSecurityModel!=INT]");
	const int32_t model = elem.data.integer;
	length -= count;
	np += count;
	if (length != 0)
		nd_printf("[%d extra after message SEQ]", (int)length);

	if (gndo->ndo_vflag)
		nd_printf("} ");
	if (model != 3) {
		nd_printf("[security model %d]", model);
		return;
	}
	if (gndo->ndo_vflag)
		nd_printf("{ USM ");

	np = xnp;
	length = xlength;
	PARSE_EXPECT(np, length, elem, BE_STR, "[msgSecurityParameters!=STR]");
	length -= count;
	np += count;
	usm_print(elem.data.str, elem.asnlen);
	if (gndo->ndo_vflag) {
		nd_printf("} ");
		nd_printf("{ ScopedPDU ");
	}

	scopedpdu_print(np, length, 3);
	if (gndo->ndo_vflag)
		nd_printf("} ");
}

void snmp_print(const u_char *np, u_int length)
{
	struct be elem;
	int count;

	nd_printf(" ");
	PARSE_EXPECT(np, length, elem, BE_SEQ, "[!init SEQ]");
	if ((u_int)count < length)
		nd_printf("[%d extra after iSEQ]", (int)(length - count));
	length = elem.asnlen;
	np = elem.data.raw;

	PARSE_EXPECT(np, length, elem, BE_INT, "[version!=INT]");
	const int32_t version = elem.data.integer;
	switch (version) {
	case 0:
	case 1:
	case 3:
		break;
	default:
		nd_printf("[version = %d]", version);
		return;
	}
	length -= count;
	np += count;

	if (gndo->ndo_vflag)
		nd_printf("{ %s ", SnmpVersion[version]);
	if (version == 3)
		v3msg_print(np, length);
	else
		community_print(np, length, version);
	if (gndo->ndo_vflag)
		nd_printf("} ");
}
