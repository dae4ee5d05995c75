/*
 * IEEE 802.11 MAC frames (IEEE Std 802.11-2007; the mesh control header of
 * the 802.11s drafts): frame control and duration, addresses, management
 * frames with their fixed fields and information elements, control frames,
 * and data frames, whose payload goes to the LLC printer.
 *
 * Every multi-byte field of the MAC header and of the management bodies is
 * little-endian.
 *
 *   0      2        4          10         16         22     24
 *   +------+--------+----------+----------+----------+------+----------+-----
 *   |  fc  |duration| address 1| address 2| address 3| seq  |address 4 | QoS
 *   +------+--------+----------+----------+----------+------+----------+-----
 *   address 4 only with To DS and From DS; QoS control only in QoS data.
 */
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

/* ---- Frame control -------------------------------------------------------- */

#define FC_TYPE(fc) (((fc) >> 2) & 0x3)
// These masks fit a frame control word read with get_le16: the first byte in the packet is the low
// one and holds type and subtype, the second holds the flags. Bytes 88 01 give 0x0188, which is
// type 2, subtype 8, with To DS set.
#define FC_SUBTYPE(fc) (((fc) >> 4) & 0xf)
#define FC_TO_DS(fc) ((fc) & 0x0100)
#define FC_FROM_DS(fc) ((fc) & 0x0200)
#define FC_MORE_FLAG(fc) ((fc) & 0x0400)
#define FC_RETRY(fc) ((fc) & 0x0800)
#define FC_POWER_MGMT(fc) ((fc) & 0x1000)
#define FC_MORE_DATA(fc) ((fc) & 0x2000)
#define FC_WEP(fc) ((fc) & 0x4000)
#define FC_ORDER(fc) ((fc) & 0x8000)

// FC_TYPE yields two bits, so these four values cover each result it can have.
enum { T_MGMT = 0, T_CTRL = 1, T_DATA = 2, T_RESV = 3 };

/* Data subtype bits. */
#define DATA_FRAME_IS_CF_ACK(st) ((st) & 0x01)
// A data subtype is a set of independent bits, not a number to look up: 0xc is QoS (0x08) without
// a body (0x04), and 0x3 is CF-Ack together with CF-Poll.
#define DATA_FRAME_IS_CF_POLL(st) ((st) & 0x02)
#define DATA_FRAME_IS_NULL(st) ((st) & 0x04)
#define DATA_FRAME_IS_QOS(st) ((st) & 0x08)

/* Management subtypes. */
enum {
	ST_ASSOC_REQUEST = 0x0,
	ST_ASSOC_RESPONSE = 0x1,
	ST_REASSOC_REQUEST = 0x2,
	ST_REASSOC_RESPONSE = 0x3,
	ST_PROBE_REQUEST = 0x4,
	ST_PROBE_RESPONSE = 0x5,
	ST_BEACON = 0x8,
	ST_ATIM = 0x9,
	ST_DISASSOC = 0xa,
	ST_AUTH = 0xb,
	ST_DEAUTH = 0xc,
	ST_ACTION = 0xd,
};

/* Control subtypes. */
enum {
	CTRL_CONTROL_WRAPPER = 0x7,
	CTRL_BAR = 0x8,
	CTRL_BA = 0x9,
	CTRL_PS_POLL = 0xa,
	CTRL_RTS = 0xb,
	CTRL_CTS = 0xc,
	CTRL_ACK = 0xd,
	CTRL_CF_END = 0xe,
	CTRL_END_ACK = 0xf,
};

/* Header field offsets. */
enum {
	// Offsets count from the first byte of frame control. BAR_CTL equals HDR_ADDR3 because a block
	// ack request has only two addresses, and its control field stands where a third would be.
	HDR_DURATION = 2,
	HDR_ADDR1 = 4,
	HDR_ADDR2 = 10,
	HDR_ADDR3 = 16,
	HDR_SEQ = 22,
	HDR_ADDR4 = 24,
	BAR_CTL = 16,
	BAR_SEQ = 18,
};

// Lengths leave out the FCS. 24 is frame control 2, duration 2, three addresses of 6 and sequence
// control 2. The control frame values are sums of the same kind: 10 with one address, 16 with two,
// 20 with two addresses and two more 2-byte fields.
#define MGMT_HDRLEN 24
#define CTRL_BAR_HDRLEN 20
#define CTRL_BA_HDRLEN 10
#define CTRL_PS_POLL_HDRLEN 16
#define CTRL_RTS_HDRLEN 16
#define CTRL_CTS_HDRLEN 10
#define CTRL_ACK_HDRLEN 10
#define CTRL_END_HDRLEN 16
#define CTRL_END_ACK_HDRLEN 16

#define CAPABILITY_ESS(cap) ((cap) & 0x0001)
#define CAPABILITY_PRIVACY(cap) ((cap) & 0x0010)

/* ---- Management bodies ------------------------------------------------------ */

enum {
	// parse_elements keeps the kinds it has a case for. E_FH and E_IBSS have none and are stepped
	// over by their own length byte, like an unknown element.
	E_SSID = 0,
	E_RATES = 1,
	E_FH = 2,
	E_DS = 3,
	E_CF = 4,
	E_TIM = 5,
	E_IBSS = 6,
	E_CHALLENGE = 16,
};

// A decoded copy, not an overlay on the packet. length is the count of SSID bytes without the NUL,
// at most 32.
struct ssid_t {
	uint8_t element_id;
	uint8_t length;
	u_char ssid[33]; /* 32 + NUL */
};

// The bytes stay as received: the low seven bits are the rate in units of 0.5 Mbit/s, and the top
// bit is a flag that print_rates shows as a star.
struct rates_t {
	uint8_t element_id;
	uint8_t length;
	uint8_t rate[16];
};

// parse_elements refuses an element of 254 or 255 bytes, because the terminator would no longer
// fit.
struct challenge_t {
	uint8_t element_id;
	uint8_t length;
	uint8_t text[254]; /* 253 + NUL */
};

struct fh_t {
	uint8_t element_id;
	uint8_t length;
	uint16_t dwell_time;
	uint8_t hop_set;
	uint8_t hop_pattern;
	uint8_t hop_index;
};

struct ds_t {
	uint8_t element_id;
	uint8_t length;
	uint8_t channel;
};

// The two 16-bit durations are in host byte order; get_le16 converts them when the element is
// copied.
struct cf_t {
	uint8_t element_id;
	uint8_t length;
	uint8_t count;
	uint8_t period;
	uint16_t max_duration;
	uint16_t dur_remaing;
};

// length covers count, period and bitmap_control as well as the bitmap, so the bitmap has length -
// 3 bytes. The 251 bytes here therefore allow a length of up to 254.
struct tim_t {
	uint8_t element_id;
	uint8_t length;
	uint8_t count;
	uint8_t period;
	uint8_t bitmap_control;
	uint8_t bitmap[251];
};

// Scratch record for one management frame. A handler that decodes a body zeroes one on its stack,
// fills in the fixed fields its subtype has and lets parse_elements add the elements. Fields the
// frame does not carry stay 0, so test the *_present flag before using the member that goes with
// it.
struct mgmt_body_t {
	uint8_t timestamp[8];
	uint16_t beacon_interval;
	uint16_t listen_interval;
	uint16_t status_code;
	uint16_t aid;
	u_char ap[6];
	uint16_t reason_code;
	uint16_t auth_alg;
	uint16_t auth_trans_seq_num;
	int challenge_present;
	struct challenge_t challenge;
	uint16_t capability_info;
	int ssid_present;
	struct ssid_t ssid;
	int rates_present;
	struct rates_t rates;
	int ds_present;
	struct ds_t ds;
	int cf_present;
	struct cf_t cf;
	int fh_present;
	struct fh_t fh;
	int tim_present;
	struct tim_t tim;
};

/* ---- Text tables, indexed by value ------------------------------------------- */

static const char *const auth_alg_text[] = {"Open System", "Shared Key", "EAP"};

// The position in the table is the status code, so reserved codes need rows too. Adjacent string
// literals join, and one lost comma would merge two rows and shift each later text by one code.
static const char *const status_text[] = {
	"Successful",                                                  /*  0 */
	"Unspecified failure",                                         /*  1 */
	"Reserved",                                                    /*  2 */
	"Reserved",                                                    /*  3 */
	"Reserved",                                                    /*  4 */
	"Reserved",                                                    /*  5 */
	"Reserved",                                                    /*  6 */
	"Reserved",                                                    /*  7 */
	"Reserved",                                                    /*  8 */
	"Reserved",                                                    /*  9 */
	"Cannot Support all requested capabilities in the Capability "
	"Information field",                                           /* 10 */
	"Reassociation denied due to inability to confirm that association "
	"exists",                                                      /* 11 */
	"Association denied due to reason outside the scope of the "
	"standard",                                                    /* 12 */
	"Responding station does not support the specified authentication "
	"algorithm ",                                                  /* 13 */
	"Received an Authentication frame with authentication transaction "
	"sequence number out of expected sequence",                    /* 14 */
	"Authentication rejected because of challenge failure",       /* 15 */
	"Authentication rejected due to timeout waiting for next frame in "
	"sequence",                                                    /* 16 */
	"Association denied because AP is unable to handle additional"
	"associated stations",                                         /* 17 */
	"Association denied due to requesting station not supporting all of "
	"the data rates in BSSBasicRateSet parameter",                 /* 18 */
	"Association denied due to requesting station not supporting short "
	"preamble operation",                                          /* 19 */
	"Association denied due to requesting station not supporting PBCC "
	"encoding",                                                    /* 20 */
	"Association denied due to requesting station not supporting channel "
	"agility",                                                     /* 21 */
	"Association request rejected because Spectrum Management capability "
	"is required",                                                 /* 22 */
	"Association request rejected because the information in the Power "
	"Capability element is unacceptable",                          /* 23 */
	"Association request rejected because the information in the "
	"Supported Channels element is unacceptable",                  /* 24 */
	"Association denied due to requesting station not supporting short "
	"slot operation",                                              /* 25 */
	"Association denied due to requesting station not supporting "
	"DSSS-OFDM operation",                                         /* 26 */
	"Association denied because the requested STA does not support HT "
	"features",                                                    /* 27 */
	"Reserved",                                                    /* 28 */
	"Association denied because the requested STA does not support the "
	"PCO transition time required by the AP",                      /* 29 */
	"Reserved",                                                    /* 30 */
	"Reserved",                                                    /* 31 */
	"Unspecified, QoS-related failure",                            /* 32 */
	"Association denied due to QAP having insufficient bandwidth to "
	"handle another QSTA",                                         /* 33 */
	"Association denied due to excessive frame loss rates and/or poor "
	"conditions on current operating channel",                     /* 34 */
	"Association (with QBSS) denied due to requesting station not "
	"supporting the QoS facility",                                 /* 35 */
	"Association denied due to requesting station not supporting Block "
	"Ack",                                                         /* 36 */
	"The request has been declined",                               /* 37 */
	"The request has not been successful as one or more parameters have "
	"invalid values",                                              /* 38 */
	"The TS has not been created because the request cannot be honored. "
	"However, a suggested TSPEC is provided so that the initiating QSTA"
	"may attempt to set another TS with the suggested changes to the "
	"TSPEC",                                                       /* 39 */
	"Invalid Information Element",                                 /* 40 */
	"Group Cipher is not valid",                                   /* 41 */
	"Pairwise Cipher is not valid",                                /* 42 */
	"AKMP is not valid",                                           /* 43 */
	"Unsupported RSN IE version",                                  /* 44 */
	"Invalid RSN IE Capabilities",                                 /* 45 */
	"Cipher suite is rejected per security policy",                /* 46 */
	"The TS has not been created. However, the HC may be capable of "
	"creating a TS, in response to a request, after the time indicated "
	"in the TS Delay element",                                     /* 47 */
	"Direct Link is not allowed in the BSS by policy",             /* 48 */
	"Destination STA is not present within this QBSS.",            /* 49 */
	"The Destination STA is not a QSTA.",                          /* 50 */
};

// Serves disassociation and deauthentication alike. Codes from 46 up lie outside the table and get
// the fallback text of text_at.
static const char *const reason_text[] = {
	"Reserved",                                                    /*  0 */
	"Unspecified reason",                                          /*  1 */
	"Previous authentication no longer valid",                     /*  2 */
	"Deauthenticated because sending station is leaving (or has left) "
	"IBSS or ESS",                                                 /*  3 */
	"Disassociated due to inactivity",                             /*  4 */
	"Disassociated because AP is unable to handle all currently "
	" associated stations",                                        /*  5 */
	"Class 2 frame received from nonauthenticated station",       /*  6 */
	"Class 3 frame received from nonassociated station",          /*  7 */
	"Disassociated because sending station is leaving "
	"(or has left) BSS",                                           /*  8 */
	"Station requesting (re)association is not authenticated with "
	"responding station",                                          /*  9 */
	"Disassociated because the information in the Power Capability "
	"element is unacceptable",                                     /* 10 */
	"Disassociated because the information in the SupportedChannels "
	"element is unacceptable",                                     /* 11 */
	"Invalid Information Element",                                 /* 12 */
	"Reserved",                                                    /* 13 */
	"Michael MIC failure",                                         /* 14 */
	"4-Way Handshake timeout",                                     /* 15 */
	"Group key update timeout",                                    /* 16 */
	"Information element in 4-Way Handshake different from (Re)Association"
	"Request/Probe Response/Beacon",                               /* 17 */
	"Group Cipher is not valid",                                   /* 18 */
	"AKMP is not valid",                                           /* 19 */
	"Unsupported RSN IE version",                                  /* 20 */
	"Invalid RSN IE Capabilities",                                 /* 21 */
	"IEEE 802.1X Authentication failed",                           /* 22 */
	"Cipher suite is rejected per security policy",                /* 23 */
	"Reserved",                                                    /* 24 */
	"Reserved",                                                    /* 25 */
	"Reserved",                                                    /* 26 */
	"Reserved",                                                    /* 27 */
	"Reserved",                                                    /* 28 */
	"Reserved",                                                    /* 29 */
	"TS deleted because QoS AP lacks sufficient bandwidth for this "
	"QoS STA due to a change in BSS service characteristics or "
	"operational mode (e.g. an HT BSS change from 40 MHz channel "
	"to 20 MHz channel)",                                          /* 30 */
	"Disassociated for unspecified, QoS-related reason",           /* 31 */
	"Disassociated because QoS AP lacks sufficient bandwidth for this "
	"QoS STA",                                                     /* 32 */
	"Disassociated because of excessive number of frames that need to be "
	"acknowledged, but are not acknowledged for AP transmissions "
	"and/or poor channel conditions",                              /* 33 */
	"Disassociated because STA is transmitting outside the limits "
	"of its TXOPs",                                                /* 34 */
	"Requested from peer STA as the STA is leaving the BSS "
	"(or resetting)",                                              /* 35 */
	"Requested from peer STA as it does not want to use the "
	"mechanism",                                                   /* 36 */
	"Requested from peer STA as the STA received frames using the "
	"mechanism for which a set up is required",                    /* 37 */
	"Requested from peer STA due to time out",                     /* 38 */
	"Reserved",                                                    /* 39 */
	"Reserved",                                                    /* 40 */
	"Reserved",                                                    /* 41 */
	"Reserved",                                                    /* 42 */
	"Reserved",                                                    /* 43 */
	"Peer STA does not support the requested cipher suite",        /* 44 */
	"Association denied due to requesting STA not supporting HT "
	"features",                                                    /* 45 */
};

// 51 rows are codes 0 to 50 and 46 rows are codes 0 to 45. A lost or doubled row stops the build
// here instead of pairing codes with the wrong text.
static_assert(sizeof(status_text) / sizeof(status_text[0]) == 51);
static_assert(sizeof(reason_text) / sizeof(reason_text[0]) == 46);

// N is deduced from the array, so the bound follows the table when rows are added. The value comes
// straight from the packet and can be as high as 65535; in auth_alg_text 2 gives "EAP" and 3 gives
// the fallback.
template <size_t N>
static const char *text_at(const char *const (&table)[N], u_int v, const char *fallback)
{
	return v < N ? table[v] : fallback;
}

/* ---- Information elements ------------------------------------------------ */

/*
 * Element by element from p + offset, `length` bytes: the first complete
 * element of each kind is kept in pbody (for rates, the first that is not
 * empty).  0 when an element is cut short by the capture or by `length`, or
 * holds more than its kind allows; what was kept before it stays.
 */
static int parse_elements(struct mgmt_body_t *pbody, const u_char *p, int offset, u_int length)
{
	// The print functions go by these flags, so one left set would print an element this frame
	// does not have.
	pbody->challenge_present = 0;
	pbody->ssid_present = 0;
	pbody->rates_present = 0;
	pbody->ds_present = 0;
	pbody->cf_present = 0;
	pbody->tim_present = 0;

	// length is what the frame says is left, while have_bytes tells what was captured; both are
	// checked before an element is used. For 00 03 61 62 63 01 00 with length 7, the SSID "abc"
	// takes 5 bytes, the empty rates element takes the last 2, and the result is 1.
	while (length != 0) {
		const u_char *e = p + offset;
		if (!have_bytes(e, 1))
			return 0;
		u_int consumed;
		switch (get_u8(e)) {
		case E_SSID: {
			if (!have_bytes(e, 2) || length < 2)
				return 0;
			u_int elen = get_u8(e + 1);
			// One byte of the buffer is kept for the NUL, so 32 passes and 33 ends the parse with
			// 0.
			if (elen > sizeof(pbody->ssid.ssid) - 1)
				return 0;
			if (!have_bytes(e + 2, elen) || length < 2 + elen)
				return 0;
			// A repeated SSID is still checked and stepped over, but it does not replace the
			// first.
			if (!pbody->ssid_present) {
				pbody->ssid.element_id = E_SSID;
				pbody->ssid.length = (uint8_t)elen;
				memcpy(pbody->ssid.ssid, e + 2, elen);
				pbody->ssid.ssid[elen] = '\0';
				pbody->ssid_present = 1;
			}
			consumed = 2 + elen;
			break;
		}
		case E_CHALLENGE: {
			if (!have_bytes(e, 2) || length < 2)
				return 0;
			u_int elen = get_u8(e + 1);
			if (elen > sizeof(pbody->challenge.text) - 1)
				return 0;
			if (!have_bytes(e + 2, elen) || length < 2 + elen)
				return 0;
			if (!pbody->challenge_present) {
				pbody->challenge.element_id = E_CHALLENGE;
				pbody->challenge.length = (uint8_t)elen;
				memcpy(pbody->challenge.text, e + 2, elen);
				pbody->challenge.text[elen] = '\0';
				pbody->challenge_present = 1;
			}
			consumed = 2 + elen;
			break;
		}
		case E_RATES: {
			if (!have_bytes(e, 2) || length < 2)
				return 0;
			u_int elen = get_u8(e + 1);
			// An empty element leaves rates_present clear, so a later one that does hold rates can
			// still be kept.
			if (elen != 0) {
				if (elen > sizeof(pbody->rates.rate))
					return 0;
				if (!have_bytes(e + 2, elen) || length < 2 + elen)
					return 0;
				if (!pbody->rates_present) {
					pbody->rates.element_id = E_RATES;
					pbody->rates.length = (uint8_t)elen;
					memcpy(pbody->rates.rate, e + 2, elen);
					pbody->rates_present = 1;
				}
			}
			consumed = 2 + elen;
			break;
		}
		case E_DS:
			/* id, length and the channel, whatever the length says */
			if (!have_bytes(e, 3) || length < 3)
				return 0;
			if (!pbody->ds_present) {
				pbody->ds.element_id = E_DS;
				pbody->ds.length = get_u8(e + 1);
				pbody->ds.channel = get_u8(e + 2);
				pbody->ds_present = 1;
			}
			consumed = 3;
			break;
		case E_CF:
			if (!have_bytes(e, 8) || length < 8)
				return 0;
			if (!pbody->cf_present) {
				pbody->cf.element_id = E_CF;
				pbody->cf.length = get_u8(e + 1);
				pbody->cf.count = get_u8(e + 2);
				pbody->cf.period = get_u8(e + 3);
				pbody->cf.max_duration = get_le16(e + 4);
				pbody->cf.dur_remaing = get_le16(e + 6);
				pbody->cf_present = 1;
			}
			// As in the DS case, the step is the fixed size of the element and not what its length
			// byte says.
			consumed = 8;
			break;
		case E_TIM: {
			// Five bytes are the two header bytes and the three fixed fields; they must be there
			// even when the length byte claims fewer.
			if (!have_bytes(e, 5) || length < 5)
				return 0;
			u_int elen = get_u8(e + 1);
			struct tim_t tim;
			tim.element_id = E_TIM;
			tim.length = (uint8_t)elen;
			tim.count = get_u8(e + 2);
			tim.period = get_u8(e + 3);
			tim.bitmap_control = get_u8(e + 4);
			if (elen <= 3) {
				consumed = 5;
			} else {
				// elen includes the three fixed bytes: elen 4 means one bitmap byte at e + 5 and 6
				// bytes consumed. An elen of 255 would need 252 bitmap bytes, one more than the
				// array holds, and is refused.
				u_int blen = elen - 3;
				if (blen > sizeof(tim.bitmap))
					return 0;
				if (!have_bytes(e + 5, blen) || length < 2 + elen)
					return 0;
				memcpy(tim.bitmap, e + 5, blen);
				consumed = 2 + elen;
			}
			if (!pbody->tim_present) {
				pbody->tim = tim;
				pbody->tim_present = 1;
			}
			break;
		}
		default: {
			if (!have_bytes(e, 2) || length < 2)
				return 0;
			u_int elen = get_u8(e + 1);
			if (!have_bytes(e + 2, elen) || length < 2 + elen)
				return 0;
			// The element ends exactly where the body does, so the walk is complete.
			if (length == 2 + elen)
				return 1;
			consumed = 2 + elen;
			break;
		}
		}
		// Each case has checked consumed against length, so the unsigned subtraction cannot wrap.
		// consumed is at least 2, so the loop always moves on, even over empty elements.
		offset += (int)consumed;
		length -= consumed;
	}
	return 1;
}

/* ---- Printing the kept elements ------------------------------------------- */

static void print_ssid(const struct mgmt_body_t *b)
{
	if (!b->ssid_present)
		return;
	nd_printf(" (");
	// No end pointer is passed, so this depends on the NUL that parse_elements puts behind the
	// SSID bytes.
	fn_print(b->ssid.ssid, NULL);
	nd_printf(")");
}

static void print_rates(const struct mgmt_body_t *b)
{
	if (!b->rates_present || b->rates.length == 0)
		return;
	const char *sep = " [";
	for (u_int i = 0; i < b->rates.length; i++) {
		// The first separator also opens the bracket. Bytes 0x82 and 0x0c print as " [1.0* 6.0
		// Mbit]": 2 * 0.5 with the top bit set, then 12 * 0.5 without it.
		nd_printf("%s%2.1f%s", sep, (b->rates.rate[i] & 0x7f) * 0.5,
		    (b->rates.rate[i] & 0x80) ? "*" : "");
		sep = " ";
	}
	nd_printf(" Mbit]");
}

static void print_ds_channel(const struct mgmt_body_t *b)
{
	if (b->ds_present)
		nd_printf(" CH: %u", b->ds.channel);
}

static const char *privacy(const struct mgmt_body_t *b)
{
	return CAPABILITY_PRIVACY(b->capability_info) ? ", PRIVACY" : "";
}

/* ---- Management frame handlers ---------------------------------------------- */

/* The fixed fields of `n` bytes must be captured and inside the body. */
static int fixed_ok(const u_char *p, u_int length, u_int n)
{
	// A frame can claim more bytes than were captured, and the capture can reach past the end of
	// the body, so neither test replaces the other.
	return length >= n && have_bytes(p, n);
}

// The fixed part is a timestamp of 8 bytes, the interval and the capability word of 2 each, so the
// elements start at offset 12. A body shorter than that prints nothing beyond the name already on
// the line.
static int handle_beacon(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 12))
		return 0;
	memcpy(pbody.timestamp, p, 8);
	pbody.beacon_interval = get_le16(p + 8);
	pbody.capability_info = get_le16(p + 10);
	// The result is held back until the kept elements are printed. A beacon cut in the middle thus
	// still shows its SSID and rates, and the 0 then makes ieee802_11_print add the truncation
	// mark.
	int ret = parse_elements(&pbody, p, 12, length - 12);
	print_ssid(&pbody);
	print_rates(&pbody);
	nd_printf(" %s", CAPABILITY_ESS(pbody.capability_info) ? "ESS" : "IBSS");
	print_ds_channel(&pbody);
	nd_printf("%s", privacy(&pbody));
	return ret;
}

// Only the capability word and the listen interval come before the elements, which is why they
// start at offset 4. Neither of the two is printed.
static int handle_assoc_request(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 4))
		return 0;
	pbody.capability_info = get_le16(p);
	pbody.listen_interval = get_le16(p + 2);
	int ret = parse_elements(&pbody, p, 4, length - 4);
	print_ssid(&pbody);
	print_rates(&pbody);
	return ret;
}

static int handle_assoc_response(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 6))
		return 0;
	pbody.capability_info = get_le16(p);
	pbody.status_code = get_le16(p + 2);
	pbody.aid = get_le16(p + 4);
	// No element is printed for a response; the walk serves to find out whether the body is
	// complete.
	int ret = parse_elements(&pbody, p, 6, length - 6);
	// The mask drops the top two bits of the AID field, so 0xc001 prints as AID(1). A status of 51
	// or more prints as "n/a".
	nd_printf(" AID(%x) :%s: %s", (u_int)(pbody.aid & 0x3fff),
	    CAPABILITY_PRIVACY(pbody.capability_info) ? " PRIVACY " : "",
	    text_at(status_text, pbody.status_code, "n/a"));
	return ret;
}

static int handle_reassoc_request(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 10))
		return 0;
	pbody.capability_info = get_le16(p);
	pbody.listen_interval = get_le16(p + 2);
	// These 6 address bytes follow the two 16-bit fields and move the elements to offset 10,
	// against 4 in a plain association request.
	memcpy(pbody.ap, p + 4, 6);
	int ret = parse_elements(&pbody, p, 10, length - 10);
	print_ssid(&pbody);
	nd_printf(" AP : %s", etheraddr_string(pbody.ap));
	return ret;
}

static int handle_reassoc_response(const u_char *p, u_int length)
{
	/* laid out as an association response */
	return handle_assoc_response(p, length);
}

// There are no fixed fields, so the elements begin at offset 0. An empty body counts as complete:
// parse_elements returns 1 at once and nothing is printed.
static int handle_probe_request(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	int ret = parse_elements(&pbody, p, 0, length);
	print_ssid(&pbody);
	print_rates(&pbody);
	return ret;
}

// Has the same 12 fixed bytes as a beacon, but the line leaves out the ESS or IBSS word.
static int handle_probe_response(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 12))
		return 0;
	memcpy(pbody.timestamp, p, 8);
	pbody.beacon_interval = get_le16(p + 8);
	pbody.capability_info = get_le16(p + 10);
	int ret = parse_elements(&pbody, p, 12, length - 12);
	print_ssid(&pbody);
	print_rates(&pbody);
	print_ds_channel(&pbody);
	nd_printf("%s", privacy(&pbody));
	return ret;
}

static int handle_atim(void)
{
	/* an ATIM frame has an empty body */
	return 1;
}

static int handle_disassoc(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 2))
		return 0;
	pbody.reason_code = get_le16(p);
	int ret = parse_elements(&pbody, p, 2, length - 2);
	// The reason is printed even when the elements after it were cut short, because its two bytes
	// were checked first.
	nd_printf(": %s", text_at(reason_text, pbody.reason_code, "Reserved"));
	return ret;
}

// Gets only bodies whose first three bytes are not all zero; mgmt_body_print sends the others to
// wep_print.
static int handle_auth(const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 6))
		return 0;
	pbody.auth_alg = get_le16(p);
	pbody.auth_trans_seq_num = get_le16(p + 2);
	pbody.status_code = get_le16(p + 4);
	int ret = parse_elements(&pbody, p, 6, length - 6);

	const char *alg = text_at(auth_alg_text, pbody.auth_alg, "Reserved");
	const char *status = (pbody.auth_trans_seq_num % 2) ?
	    text_at(status_text, pbody.status_code, "n/a") : "";
	// Algorithm 1 is Shared Key, and its second and third frames are the ones labelled as carrying
	// the challenge. The text itself is parsed but not printed.
	if (pbody.auth_alg == 1 &&
	    (pbody.auth_trans_seq_num == 2 || pbody.auth_trans_seq_num == 3))
		nd_printf(" (%s)-%x [Challenge Text] %s", alg, pbody.auth_trans_seq_num, status);
	else
		nd_printf(" (%s)-%x: %s", alg, pbody.auth_trans_seq_num, status);
	return ret;
}

// pmh is the start of the frame and p the body behind its header. With -e, mgmt_header_print has
// already put the addresses on the line, so the sender is named here only without it.
static int handle_deauth(const u_char *pmh, const u_char *p, u_int length)
{
	struct mgmt_body_t pbody;
	memset(&pbody, 0, sizeof(pbody));
	if (!fixed_ok(p, length, 2))
		return 0;
	pbody.reason_code = get_le16(p);
	int ret = parse_elements(&pbody, p, 2, length - 2);
	const char *reason = text_at(reason_text, pbody.reason_code, "Reserved");
	if (gndo->ndo_eflag)
		nd_printf(": %s", reason);
	else
		nd_printf(" (%s): %s", etheraddr_string(pmh + HDR_ADDR2), reason);
	return ret;
}

static constexpr struct tok ba_action_values[] = {
	{0, "ADDBA Request"},
	{1, "ADDBA Response"},
	{2, "DELBA"},
	{0, NULL},
};
static_assert(tok_keys_unique(ba_action_values));

static constexpr struct tok ht_action_values[] = {
	{0, "TxChWidth"},
	{1, "MIMOPwrSave"},
	{0, NULL},
};
static_assert(tok_keys_unique(ht_action_values));

static constexpr struct tok mesh_action_values[] = {
	{0, "MeshLink"},
	{1, "HWMP"},
	{2, "Gate Announcement"},
	{3, "Congestion Control"},
	{4, "MCCA Setup Request"},
	{5, "MCCA Setup Reply"},
	{6, "MCCA Advertisement Request"},
	{7, "MCCA Advertisement"},
	{8, "MCCA Teardown"},
	{9, "TBTT Adjustment Request"},
	{10, "TBTT Adjustment Response"},
	{0, NULL},
};
static_assert(tok_keys_unique(mesh_action_values));

static constexpr struct tok multihop_action_values[] = {
	{0, "Proxy Update"},
	{1, "Proxy Update Confirmation"},
	{0, NULL},
};
static_assert(tok_keys_unique(multihop_action_values));

// Numbering starts at 1, so action 0 is not found and prints as "Act#0".
static constexpr struct tok selfprot_action_values[] = {
	{1, "Peering Open"},
	{2, "Peering Confirm"},
	{3, "Peering Close"},
	{4, "Group Key Inform"},
	{5, "Group Key Acknowledge"},
	{0, NULL},
};
static_assert(tok_keys_unique(selfprot_action_values));

/* A named action, or "Act#%d" for one the table does not name. */
static void print_action(const struct tok *t, u_int action)
{
	// The end is marked by a null string and not by the value 0, because 0 is a real action in
	// other tables that come through here.
	for (; t->s != NULL; t++) {
		if ((u_int)t->v == action) {
			nd_printf("%s", t->s);
			return;
		}
	}
	nd_printf("Act#%d", (int)action);
}

// Decodes the category and action bytes and leaves the rest of the body alone. An action number
// means something only within its category: 1 is "ADDBA Response" in category 3 but "HWMP" in
// category 13.
static int handle_action(const u_char *pmh, const u_char *p, u_int length)
{
	if (!have_bytes(p, 2))
		return 0;
	if (gndo->ndo_eflag)
		nd_printf(": ");
	else
		nd_printf(" (%s): ", etheraddr_string(pmh + HDR_ADDR2));
	u_int category = get_u8(p), action = get_u8(p + 1);
	switch (category) {
	case 0:
		nd_printf("Spectrum Management Act#%d", (int)action);
		break;
	case 1:
		nd_printf("QoS Act#%d", (int)action);
		break;
	case 2:
		nd_printf("DLS Act#%d", (int)action);
		break;
	case 3:
		nd_printf("BA ");
		print_action(ba_action_values, action);
		break;
	case 7:
		nd_printf("HT ");
		print_action(ht_action_values, action);
		break;
	case 13:
		nd_printf("MeshAction ");
		print_action(mesh_action_values, action);
		break;
	case 14:
		nd_printf("MultiohopAction ");
		print_action(multihop_action_values, action);
		break;
	case 15:
		nd_printf("SelfprotectAction ");
		print_action(selfprot_action_values, action);
		break;
	case 127:
		nd_printf("Vendor Act#%d", (int)action);
		break;
	default:
		nd_printf("Reserved(%d) Act#%d", (int)category, (int)action);
		break;
	}
	return 1;
}

/* ---- Bodies ------------------------------------------------------------------ */

static int wep_print(const u_char *p)
{
	// Both callers use this in place of a decoder: what follows these 4 bytes is encrypted and is
	// not looked at.
	if (!have_bytes(p, 4))
		return 0;
	uint32_t iv = get_le32(p);
	// The low 24 bits are the IV, the next 6 the pad and the top 2 the key number. Bytes 56 34 12
	// 80 read as 0x80123456 and print as IV 123456, pad 0, KeyID 2.
	nd_printf("Data IV:%3x Pad %x KeyID %x", iv & 0xffffff, (iv >> 24) & 0x3f, (iv >> 30) & 0x03);
	return 1;
}

static constexpr struct tok mgmt_subtype_values[] = {
	{ST_ASSOC_REQUEST, "Assoc Request"},
	{ST_ASSOC_RESPONSE, "Assoc Response"},
	{ST_REASSOC_REQUEST, "ReAssoc Request"},
	{ST_REASSOC_RESPONSE, "ReAssoc Response"},
	{ST_PROBE_REQUEST, "Probe Request"},
	{ST_PROBE_RESPONSE, "Probe Response"},
	{ST_BEACON, "Beacon"},
	{ST_ATIM, "ATIM"},
	{ST_DISASSOC, "Disassociation"},
	{ST_AUTH, "Authentication"},
	{ST_DEAUTH, "DeAuthentication"},
	{ST_ACTION, "Action"},
	{0, NULL},
};
static_assert(tok_keys_unique(mgmt_subtype_values));

// Works in two steps: the first switch prints the name, the second decodes the body.
// Authentication and unknown subtypes return from the first. A result of 0 makes ieee802_11_print
// add the truncation mark; an unknown subtype returns 1, since nothing was cut off.
static int mgmt_body_print(uint16_t fc, const u_char *pmh, const u_char *p, u_int length)
{
	const u_int st = FC_SUBTYPE(fc);

	switch (st) {
	case ST_ASSOC_REQUEST:
	case ST_ASSOC_RESPONSE:
	case ST_REASSOC_REQUEST:
	case ST_REASSOC_RESPONSE:
	case ST_PROBE_REQUEST:
	case ST_PROBE_RESPONSE:
	case ST_BEACON:
	case ST_ATIM:
	case ST_DISASSOC:
	case ST_DEAUTH:
	case ST_ACTION:
		nd_printf("%s", tok2str(mgmt_subtype_values, "", st));
		break;
	case ST_AUTH:
		// The test below needs three bytes. Without them the frame is still named, but which kind
		// of authentication body it has cannot be told.
		if (!have_bytes(p, 3)) {
			nd_printf("Authentication");
			return 0;
		}
		// A readable body starts with the algorithm and the sequence number, both little-endian.
		// The first Open System frame begins 00 00 01, so its third byte sends it on to
		// handle_auth.
		if (get_u8(p) == 0 && get_u8(p + 1) == 0 && get_u8(p + 2) == 0) {
			/* the third frame of a shared-key exchange is encrypted */
			nd_printf("Authentication (Shared-Key)-3 ");
			return wep_print(p);
		}
		nd_printf("Authentication");
		return handle_auth(p, length);
	default:
		nd_printf("Unhandled Management subtype(%x)", st);
		return 1;
	}

	switch (st) {
	case ST_ASSOC_REQUEST:
		return handle_assoc_request(p, length);
	case ST_ASSOC_RESPONSE:
		return handle_assoc_response(p, length);
	case ST_REASSOC_REQUEST:
		return handle_reassoc_request(p, length);
	case ST_REASSOC_RESPONSE:
		return handle_reassoc_response(p, length);
	case ST_PROBE_REQUEST:
		return handle_probe_request(p, length);
	case ST_PROBE_RESPONSE:
		return handle_probe_response(p, length);
	case ST_BEACON:
		return handle_beacon(p, length);
	case ST_ATIM:
		return handle_atim();
	case ST_DISASSOC:
		return handle_disassoc(p, length);
	case ST_DEAUTH:
		return handle_deauth(pmh, p, length);
	default: /* ST_ACTION */
		return handle_action(pmh, p, length);
	}
}

// p is the start of the frame and not of a body, so the HDR_ offsets apply. The name is printed
// before the capture check, so a short frame is still identified. With -e, ctrl_header_print has
// already shown the addresses, and they are left out here.
static int ctrl_body_print(uint16_t fc, const u_char *p)
{
	const int e = gndo->ndo_eflag;

	switch (FC_SUBTYPE(fc)) {
	case CTRL_CONTROL_WRAPPER:
		nd_printf("Control Wrapper");
		return 1;
	case CTRL_BAR:
		nd_printf("BAR");
		if (!have_bytes(p, CTRL_BAR_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s TA:%s CTL(%x) SEQ(%u) ", etheraddr_string(p + HDR_ADDR1),
			    etheraddr_string(p + HDR_ADDR2), get_le16(p + BAR_CTL),
			    get_le16(p + BAR_SEQ));
		return 1;
	case CTRL_BA:
		nd_printf("BA");
		if (!have_bytes(p, CTRL_BA_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		return 1;
	case CTRL_PS_POLL:
		nd_printf("Power Save-Poll");
		if (!have_bytes(p, CTRL_PS_POLL_HDRLEN))
			return 0;
		// In this frame the duration field holds the AID. It is printed with or without -e,
		// because ctrl_header_print does not show it.
		nd_printf(" AID(%x)", get_le16(p + HDR_DURATION));
		return 1;
	case CTRL_RTS:
		nd_printf("Request-To-Send");
		if (!have_bytes(p, CTRL_RTS_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" TA:%s ", etheraddr_string(p + HDR_ADDR2));
		return 1;
	case CTRL_CTS:
		nd_printf("Clear-To-Send");
		if (!have_bytes(p, CTRL_CTS_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		return 1;
	case CTRL_ACK:
		nd_printf("Acknowledgment");
		if (!have_bytes(p, CTRL_ACK_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		return 1;
	case CTRL_CF_END:
		nd_printf("CF-End");
		if (!have_bytes(p, CTRL_END_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		return 1;
	case CTRL_END_ACK:
		nd_printf("CF-End+CF-Ack");
		if (!have_bytes(p, CTRL_END_ACK_HDRLEN))
			return 0;
		if (!e)
			nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		return 1;
	default:
		nd_printf("Unknown Ctrl Subtype");
		return 1;
	}
}

/* ---- Headers ----------------------------------------------------------------- */

static void mgmt_header_print(const u_char *p, const u_char **srcp, const u_char **dstp)
{
	if (srcp != NULL)
		*srcp = p + HDR_ADDR2;
	if (dstp != NULL)
		*dstp = p + HDR_ADDR1;
	if (!gndo->ndo_eflag)
		return;
	/* BSSID, DA, SA, in the order a reader looks for them */
	nd_printf("BSSID:%s ", etheraddr_string(p + HDR_ADDR3));
	nd_printf("DA:%s ", etheraddr_string(p + HDR_ADDR1));
	nd_printf("SA:%s ", etheraddr_string(p + HDR_ADDR2));
}

static void data_header_print(uint16_t fc, const u_char *p, const u_char **srcp,
    const u_char **dstp)
{
	const u_int st = FC_SUBTYPE(fc);

	// Plain data, subtype 0, prints nothing here. Subtype 0xb has all three bits set and gives "CF
	// Ack/Poll+QoS ".
	if (DATA_FRAME_IS_CF_ACK(st) || DATA_FRAME_IS_CF_POLL(st) || DATA_FRAME_IS_QOS(st)) {
		nd_printf("CF ");
		if (DATA_FRAME_IS_CF_ACK(st)) {
			if (DATA_FRAME_IS_CF_POLL(st))
				nd_printf("Ack/Poll");
			else
				nd_printf("Ack");
		} else if (DATA_FRAME_IS_CF_POLL(st)) {
			nd_printf("Poll");
		}
		if (DATA_FRAME_IS_QOS(st))
			nd_printf("+QoS");
		nd_printf(" ");
	}

	const u_char *a1 = p + HDR_ADDR1, *a2 = p + HDR_ADDR2, *a3 = p + HDR_ADDR3;
	const u_char *src, *dst;
	// The two DS bits decide what each address means. With neither, address 2 is the source and
	// address 1 the destination. From DS alone puts the source in address 3, and To DS alone puts
	// the destination there. With both, the source is the fourth address, whose 6 bytes
	// extract_header_length has counted in the header.
	if (!FC_TO_DS(fc) && !FC_FROM_DS(fc)) {
		src = a2;
		dst = a1;
	} else if (!FC_TO_DS(fc) && FC_FROM_DS(fc)) {
		src = a3;
		dst = a1;
	} else if (FC_TO_DS(fc) && !FC_FROM_DS(fc)) {
		src = a2;
		dst = a3;
	} else {
		src = p + HDR_ADDR4;
		dst = a3;
	}
	// Set before the -e test, since llc_print is given these addresses whether or not they are
	// printed. They point into the packet. Either may be null, as when ieee802_11_print prints the
	// header a second time.
	if (srcp != NULL)
		*srcp = src;
	if (dstp != NULL)
		*dstp = dst;
	if (!gndo->ndo_eflag)
		return;

	/* One name per call: the strings live in the name caches. */
	if (!FC_TO_DS(fc) && !FC_FROM_DS(fc)) {
		nd_printf("DA:%s ", etheraddr_string(a1));
		nd_printf("SA:%s ", etheraddr_string(a2));
		nd_printf("BSSID:%s ", etheraddr_string(a3));
	} else if (!FC_TO_DS(fc) && FC_FROM_DS(fc)) {
		nd_printf("DA:%s ", etheraddr_string(a1));
		nd_printf("BSSID:%s ", etheraddr_string(a2));
		nd_printf("SA:%s ", etheraddr_string(a3));
	} else if (FC_TO_DS(fc) && !FC_FROM_DS(fc)) {
		nd_printf("BSSID:%s ", etheraddr_string(a1));
		nd_printf("SA:%s ", etheraddr_string(a2));
		nd_printf("DA:%s ", etheraddr_string(a3));
	} else {
		nd_printf("RA:%s ", etheraddr_string(a1));
		nd_printf("TA:%s ", etheraddr_string(a2));
		nd_printf("DA:%s ", etheraddr_string(a3));
		nd_printf("SA:%s ", etheraddr_string(p + HDR_ADDR4));
	}
}

static void ctrl_header_print(uint16_t fc, const u_char *p, const u_char **srcp,
    const u_char **dstp)
{
	// No payload printer runs after a control frame, so there are no endpoints to pass on.
	if (srcp != NULL)
		*srcp = NULL;
	if (dstp != NULL)
		*dstp = NULL;
	if (!gndo->ndo_eflag)
		return;

	// Reads up to 20 bytes without a check of its own. That holds because ieee802_11_print has
	// made sure the length extract_header_length gives for the same subtype was captured. A new
	// case here needs its length there too.
	switch (FC_SUBTYPE(fc)) {
	case CTRL_BAR:
		nd_printf(" RA:%s ", etheraddr_string(p + HDR_ADDR1));
		nd_printf("TA:%s CTL(%x) SEQ(%u) ", etheraddr_string(p + HDR_ADDR2),
		    get_le16(p + BAR_CTL), get_le16(p + BAR_SEQ));
		break;
	case CTRL_BA:
	case CTRL_CTS:
	case CTRL_ACK:
		nd_printf("RA:%s ", etheraddr_string(p + HDR_ADDR1));
		break;
	case CTRL_PS_POLL:
		nd_printf("BSSID:%s ", etheraddr_string(p + HDR_ADDR1));
		nd_printf("TA:%s ", etheraddr_string(p + HDR_ADDR2));
		break;
	case CTRL_RTS:
		nd_printf("RA:%s ", etheraddr_string(p + HDR_ADDR1));
		nd_printf("TA:%s ", etheraddr_string(p + HDR_ADDR2));
		break;
	case CTRL_CF_END:
	case CTRL_END_ACK:
		nd_printf("RA:%s ", etheraddr_string(p + HDR_ADDR1));
		nd_printf("BSSID:%s ", etheraddr_string(p + HDR_ADDR2));
		break;
	default:
		nd_printf("(H) Unknown Ctrl Subtype");
		break;
	}
}

// Finds the length from the frame control word alone, before anything else is read. For a control
// subtype or frame type it does not know it returns 0; the capture check in ieee802_11_print then
// proves nothing, and later reads need checks of their own.
static u_int extract_header_length(uint16_t fc)
{
	switch (FC_TYPE(fc)) {
	case T_MGMT:
		return MGMT_HDRLEN;
	case T_CTRL:
		switch (FC_SUBTYPE(fc)) {
		case CTRL_BAR:
			return CTRL_BAR_HDRLEN;
		case CTRL_BA:
			return CTRL_BA_HDRLEN;
		case CTRL_PS_POLL:
			return CTRL_PS_POLL_HDRLEN;
		case CTRL_RTS:
			return CTRL_RTS_HDRLEN;
		case CTRL_CTS:
			return CTRL_CTS_HDRLEN;
		case CTRL_ACK:
			return CTRL_ACK_HDRLEN;
		case CTRL_CF_END:
			return CTRL_END_HDRLEN;
		case CTRL_END_ACK:
			return CTRL_END_ACK_HDRLEN;
		default:
			return 0;
		}
	case T_DATA: {
		// The fourth address adds 6 bytes and QoS control adds 2, so the result is 24, 26, 30 or
		// 32.
		u_int len = (FC_TO_DS(fc) && FC_FROM_DS(fc)) ? 30 : 24;
		if (DATA_FRAME_IS_QOS(FC_SUBTYPE(fc)))
			len += 2;
		return len;
	}
	default:
		nd_printf("unknown IEEE802.11 frame type (%d)", FC_TYPE(fc));
		return 0;
	}
}

/*
 * The 802.11s mesh control header: 6 bytes and one address per step of the
 * address-extension mode, or 0 when reserved flag bits say it is not one.
 */
static u_int extract_mesh_header_length(const u_char *p)
{
	u_int flags = get_u8(p);
	// Only the two mode bits may be set: flags 0x00 gives 6 bytes, 0x01 gives 12 and 0x03 gives
	// 24, while 0x04 gives 0 and the bytes are treated as ordinary payload.
	if (flags & ~0x03u)
		return 0;
	return 6 * (1 + (flags & 0x03));
}

/* 0 when the duration field was not captured (the caller ends the line). */
static int ieee_802_11_hdr_print(uint16_t fc, const u_char *p, u_int hdrlen, u_int meshdrlen,
    const u_char **srcp, const u_char **dstp)
{
	if (gndo->ndo_vflag) {
		if (FC_MORE_DATA(fc))
			nd_printf("More Data ");
		if (FC_MORE_FLAG(fc))
			nd_printf("More Fragments ");
		if (FC_POWER_MGMT(fc))
			nd_printf("Pwr Mgmt ");
		if (FC_RETRY(fc))
			nd_printf("Retry ");
		if (FC_ORDER(fc))
			nd_printf("Strictly Ordered ");
		if (FC_WEP(fc))
			nd_printf("WEP Encrypted ");
		// A PS-Poll has its AID in this place, and ctrl_body_print shows it as such, so it must
		// not be printed as microseconds.
		if (FC_TYPE(fc) != T_CTRL || FC_SUBTYPE(fc) != CTRL_PS_POLL) {
			/* frames whose header length is 0 may not have it */
			if (!have_bytes(p + HDR_DURATION, 2))
				return 0;
			nd_printf("%dus ", get_le16(p + HDR_DURATION));
		}
	}

	if (meshdrlen != 0) {
		// hdrlen already includes the mesh header, which is its last meshdrlen bytes. Flags, TTL
		// and a 4-byte sequence number take 6 bytes, and the addresses follow in steps of 6. With
		// ae 3 the last one ends at 24, the length extract_mesh_header_length returned.
		const u_char *mc = p + hdrlen - meshdrlen;
		u_int ae = get_u8(mc) & 0x03;
		nd_printf("MeshData (AE %d TTL %u seq %u", ae, get_u8(mc + 1), get_le32(mc + 2));
		if (ae > 0)
			nd_printf(" A4:%s", etheraddr_string(mc + 6));
		if (ae > 1)
			nd_printf(" A5:%s", etheraddr_string(mc + 12));
		if (ae > 2)
			nd_printf(" A6:%s", etheraddr_string(mc + 18));
		nd_printf(") ");
	}

	switch (FC_TYPE(fc)) {
	case T_MGMT:
		mgmt_header_print(p, srcp, dstp);
		break;
	case T_CTRL:
		ctrl_header_print(fc, p, srcp, dstp);
		break;
	case T_DATA:
		data_header_print(fc, p, srcp, dstp);
		break;
	default:
		nd_printf("(header) unknown IEEE802.11 frame type (%d)", FC_TYPE(fc));
		if (srcp != NULL)
			*srcp = NULL;
		if (dstp != NULL)
			*dstp = NULL;
		break;
	}
	return 1;
}

/* ---- Entry points ------------------------------------------------------------- */

#define IEEE802_11_TRUNC "[|802.11]"

// The order of the steps matters: take off the FCS, read frame control, work out the header
// length, check that much was captured, and only then print header and body, because the header
// printers rely on that check. Returns the header length with padding and mesh header, or caplen
// when the frame is too short to read frame control.
u_int ieee802_11_print(const u_char *p, u_int length, u_int caplen, int pad, u_int fcslen)
{
	// Without this test the unsigned subtraction below would wrap to a huge length.
	if (length < fcslen) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	length -= fcslen;
	// With length 100, an FCS of 4 and all 100 bytes captured, both lengths become 96. If only 60
	// bytes were captured, the FCS is not among them and caplen stays 60.
	if (caplen > length) {
		/* the FCS was captured: no printer after this one sees it */
		caplen = length;
		// The end is only ever moved down, and it stays moved after this function returns.
		if (gndo->ndo_snapend != NULL && gndo->ndo_snapend > p + caplen)
			gndo->ndo_snapend = p + caplen;
	}
	if (caplen < 2 || !have_bytes(p, 2)) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}

	const uint16_t fc = get_le16(p);
	u_int hdrlen = extract_header_length(fc);
	/*
	 * Drivers pad the header in front of a frame body to a multiple of
	 * four; control frames and null-function data frames have no body
	 * and are never padded.
	 */
	if (pad && FC_TYPE(fc) != T_CTRL &&
	    !(FC_TYPE(fc) == T_DATA && DATA_FRAME_IS_NULL(FC_SUBTYPE(fc))))
		hdrlen = (hdrlen + 3) & ~3u;

	u_int meshdrlen = 0;
	// A mesh header is looked for only with -H and only in QoS data. One byte is enough to size
	// it; whether all of it was captured is settled by the check below, which uses the enlarged
	// hdrlen.
	if (gndo->ndo_Hflag && FC_TYPE(fc) == T_DATA && DATA_FRAME_IS_QOS(FC_SUBTYPE(fc)) &&
	    caplen > hdrlen && have_bytes(p + hdrlen, 1)) {
		meshdrlen = extract_mesh_header_length(p + hdrlen);
		hdrlen += meshdrlen;
	}

	// One check covers the MAC header, its padding and the mesh header. The full hdrlen is
	// returned, which can be more than was captured.
	if (caplen < hdrlen || !have_bytes(p, hdrlen)) {
		nd_printf(IEEE802_11_TRUNC);
		return hdrlen;
	}

	const u_char *src = NULL, *dst = NULL;
	if (!ieee_802_11_hdr_print(fc, p, hdrlen, meshdrlen, &src, &dst)) {
		nd_printf(IEEE802_11_TRUNC);
		return hdrlen;
	}

	// Kept because p moves on to the body, while the control printer, the handlers that name the
	// sender and a second header print need the start of the frame.
	const u_char *frame = p;
	p += hdrlen;
	length = length > hdrlen ? length - hdrlen : 0;
	// Cannot wrap: the check above returned for a caplen smaller than hdrlen.
	caplen -= hdrlen;

	switch (FC_TYPE(fc)) {
	case T_MGMT:
		if (!mgmt_body_print(fc, frame, p, length))
			nd_printf(IEEE802_11_TRUNC);
		break;
	case T_CTRL:
		if (!ctrl_body_print(fc, frame))
			nd_printf(IEEE802_11_TRUNC);
		break;
	case T_DATA: {
		if (DATA_FRAME_IS_NULL(FC_SUBTYPE(fc)))
			break; /* no body */
		// An encrypted payload would make no sense to llc_print, so only its first 4 bytes are
		// decoded.
		if (FC_WEP(fc)) {
			if (!wep_print(p))
				nd_printf(IEEE802_11_TRUNC);
			break;
		}
		u_short extracted_ethertype = 0;
		// A return of 0 is taken as not decoded. The header call, the ethertype if one was
		// reported, and a raw dump then stand in for the payload. extracted_ethertype starts at 0
		// so that nothing is printed for it unless llc_print set it.
		if (llc_print(p, length, caplen, src, dst, &extracted_ethertype) == 0) {
			if (!gndo->ndo_eflag)
				ieee_802_11_hdr_print(fc, frame, hdrlen, meshdrlen, NULL, NULL);
			if (extracted_ethertype != 0)
				nd_printf("(LLC %s) ", etherproto_string(extracted_ethertype));
			if (!gndo->ndo_suppress_default_print)
				default_print(p, caplen);
		}
		break;
	}
	default:
		nd_printf("unknown 802.11 frame type (%d)", FC_TYPE(fc));
		break;
	}
	return hdrlen;
}

// For captures where each packet begins with the 802.11 header itself: the 0 for pad takes the
// header as unpadded, and the 0 for fcslen means no bytes are cut from the end.
u_int ieee802_11_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return ieee802_11_print(p, h->len, h->caplen, 0, 0);
}
