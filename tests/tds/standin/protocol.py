"""The stand-in's side of TDS 7.4 without encryption: packets, the tokens of
a reply (column metadata and rows of NVARCHAR and INT, errors and messages,
environment changes, done tokens, the login acknowledgement), the pre-login
reply, and the parts of the client's LOGIN7 and transaction manager requests
the stand-in reads."""

import struct

TDS_74 = 0x74000004

# Packet types.
PKT_SQL_BATCH = 0x01
PKT_RPC = 0x03
PKT_REPLY = 0x04
PKT_ATTENTION = 0x06
PKT_TRANSACTION = 0x0E
PKT_LOGIN7 = 0x10
PKT_PRELOGIN = 0x12

# Tokens.
TOK_COLMETADATA = 0x81
TOK_ERROR = 0xAA
TOK_INFO = 0xAB
TOK_LOGINACK = 0xAD
TOK_ROW = 0xD1
TOK_ENVCHANGE = 0xE3
TOK_DONE = 0xFD
TOK_DONEPROC = 0xFE
TOK_DONEINPROC = 0xFF

# Done token status bits.
DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_COUNT = 0x10
DONE_ATTN = 0x20

# The statement a done token ends (its CurCmd), as the server numbers them.
CMD_SELECT = 0xC1
CMD_INSERT = 0xC3
CMD_DELETE = 0xC4
CMD_UPDATE = 0xC5

# A done token is its type, status (2 bytes), command (2) and count (8).
DONE_LENGTH = 13

# Transaction manager requests (packet PKT_TRANSACTION) and the environment
# changes that answer them.
TM_BEGIN_XACT = 5
TM_COMMIT_XACT = 7
TM_ROLLBACK_XACT = 8
ENV_DATABASE = 1
ENV_LANGUAGE = 2
ENV_PACKET_SIZE = 4
ENV_COLLATION = 7
ENV_BEGIN_TRANSACTION = 8
ENV_COMMIT_TRANSACTION = 9
ENV_ROLLBACK_TRANSACTION = 10

# A collation's five bytes: LCID (20 bits) and comparison flags (8 bits:
# case-insensitive, kana- and width-insensitive, accent-sensitive) little
# endian, then the sort id (0: a Windows collation). One per code page the
# stand-in's database may have.
COLLATIONS = {
    949: bytes([0x12, 0x04, 0xD0, 0x00, 0x00]),   # Korean_Wansung_CI_AS
    1252: bytes([0x09, 0x04, 0xD0, 0x00, 0x00]),  # Latin1_General_CI_AS
}
COLLATION = COLLATIONS[949]


# ---------------------------------------------------------------- encoding

def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def done(status, count=0, curcmd=0, token=TOK_DONE):
    return struct.pack("<BHHQ", token, status, curcmd, count)


def with_status(tokens, more):
    """tokens, which end in a done token, with more added to that token's
    status (DONE_MORE: another statement's answer follows)."""
    status = struct.unpack("<H", tokens[-12:-10])[0] | more
    return tokens[:-12] + struct.pack("<H", status) + tokens[-10:]


def message_token(token, number, text, severity, state=1, server="QUINSET"):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) +
            b_varchar(server) + b_varchar("") + struct.pack("<i", 1))
    return struct.pack("<BH", token, len(body)) + body


def error(number, text, severity=16):
    return message_token(TOK_ERROR, number, text, severity)


def info(number, text):
    return message_token(TOK_INFO, number, text, 0)


def envchange(kind, new, old):
    if isinstance(new, bytes):  # collation, transaction descriptors: byte values
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    else:
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", TOK_ENVCHANGE, len(body)) + body


def loginack():
    body = (bytes([1]) + struct.pack(">I", TDS_74) + b_varchar("Microsoft SQL Server") +
            bytes([15, 0, 0x07, 0xD0]))
    return struct.pack("<BH", TOK_LOGINACK, len(body)) + body


def column_kind(values):
    """INT for whole numbers, NVARCHAR otherwise; MAX when a value is longer
    than 4000 characters."""
    present = [v for v in values if v is not None]
    if present and all(isinstance(v, int) and not isinstance(v, bool) for v in present):
        big = any(v < -2**31 or v >= 2**31 for v in present)
        return ("int", 8 if big else 4)
    longest = max((len(as_text(v)) for v in present), default=0)
    return ("nvarchar", "max" if longest > 4000 else 4000)


def as_text(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def result_set(names, rows, collation=COLLATION):
    kinds = [column_kind([r[i] for r in rows]) for i in range(len(names))]
    out = bytearray(struct.pack("<BH", TOK_COLMETADATA, len(names)))
    for name, (kind, size) in zip(names, kinds):
        out += struct.pack("<IH", 0, 0x0001)  # user type, flags: nullable
        if kind == "int":
            out += bytes([0x26, size])
        else:
            out += bytes([0xE7]) + struct.pack("<H", 0xFFFF if size == "max" else size * 2) + collation
        out += b_varchar(name)
    for row in rows:
        out.append(TOK_ROW)
        for value, (kind, size) in zip(row, kinds):
            if kind == "int":
                out += bytes([0]) if value is None else bytes([size]) + value.to_bytes(size, "little", signed=True)
            elif size == "max":
                if value is None:
                    out += b"\xff" * 8
                else:
                    data = as_text(value).encode("utf-16-le")
                    out += struct.pack("<Q", len(data))
                    if data:
                        out += struct.pack("<I", len(data)) + data
                    out += struct.pack("<I", 0)
            else:
                if value is None:
                    out += b"\xff\xff"
                else:
                    data = as_text(value).encode("utf-16-le")
                    out += struct.pack("<H", len(data)) + data
    return bytes(out)


# ---------------------------------------------------------------- requests

def prelogin_reply():
    options = [(0x00, bytes([15, 0, 0x07, 0xD0, 0, 0])),  # version
               (0x01, bytes([0x02])),                       # encryption: not supported
               (0x02, bytes([0])),                          # instance: matches
               (0x03, b""),                                 # thread id
               (0x04, bytes([0]))]                          # MARS off
    offset = len(options) * 5 + 1
    head, data = bytearray(), bytearray()
    for token, value in options:
        head += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return bytes(head) + b"\xff" + bytes(data)


def read_login(payload):
    """The user, password and packet size a LOGIN7 asks for, then the
    client's computer and program names."""
    def field(at):
        offset, count = struct.unpack("<HH", payload[at:at + 4])
        return payload[offset:offset + 2 * count]

    packet_size = struct.unpack("<I", payload[8:12])[0]
    user = field(40).decode("utf-16-le")
    secret = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in field(44))
    return user, secret.decode("utf-16-le"), packet_size, field(36).decode("utf-16-le"), field(48).decode("utf-16-le")


def headers_length(payload):
    """The length of the ALL_HEADERS that begin a batch or a transaction
    manager request (the client's transaction descriptor is among them)."""
    headers = struct.unpack("<I", payload[:4])[0] if len(payload) >= 4 else 0
    return headers if 4 <= headers <= len(payload) else 0


def batch_text(payload):
    return payload[headers_length(payload):].decode("utf-16-le")


def transaction_name(body, at):
    """The B_VARCHAR name at body[at:] as " NAME" (empty for none), and
    where it ends."""
    count = body[at] if len(body) > at else 0
    name = body[at + 1:at + 1 + 2 * count].decode("utf-16-le")
    return (" " + name if name else ""), at + 1 + 2 * count


def read_transaction_request(payload):
    """A transaction manager request: (request, name, begin_next,
    next_name). A begin carries an isolation level (0: unchanged), then the
    transaction's name; a commit or rollback its name, then flags (bit 0,
    fBeginXact: begin the next transaction at once) and, with it, the next
    one's isolation level and name."""
    at = headers_length(payload)
    request = struct.unpack("<H", payload[at:at + 2])[0] if len(payload) >= at + 2 else None
    body = payload[at + 2:]
    if request == TM_BEGIN_XACT:
        return request, transaction_name(body, 1)[0], False, ""
    name, after = transaction_name(body, 0)
    begin_next = len(body) > after and bool(body[after] & 0x01)
    next_name = transaction_name(body, after + 2)[0] if begin_next else ""
    return request, name, begin_next, next_name


class Packets:
    """A connection's packets: whole messages read and written over a
    socket, split into packets of the size the login settled on."""

    def __init__(self, sock, spid):
        self.sock = sock
        self.spid = spid
        self.packet_size = 4096
        self.packet_id = 1

    def read_exact(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError()
            data += chunk
        return bytes(data)

    def read_message(self):
        kind, payload = None, bytearray()
        while True:
            header = self.read_exact(8)
            ptype, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            payload += self.read_exact(length - 8)
            kind = ptype if kind is None else kind
            if status & 0x01:
                return kind, bytes(payload)

    def send_message(self, payload, ptype=PKT_REPLY):
        room = self.packet_size - 8
        chunks = [payload[i:i + room] for i in range(0, len(payload), room)] or [b""]
        for i, chunk in enumerate(chunks):
            last = i == len(chunks) - 1
            header = struct.pack(">BBHHBB", ptype, 0x01 if last else 0x00, len(chunk) + 8, self.spid,
                                 self.packet_id, 0)
            self.packet_id = (self.packet_id + 1) % 256
            self.sock.sendall(header + chunk)
