#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are real-looking inputs: the example XIF files and the shipped SNVT.csv, project file
sets saved by the tool (the golden set of the project tests, and a project built with korvexctl from
the example devices), data files written by Build, and link scripts in which the gateway answers
each operation the way it does on the wire. Run from anywhere after a normal build (korvexctl is
used from out/bin); the seeds are committed, so this is only needed to renew them.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SEP = b"\x1fsg\x1f"  # Fuzz::kFileSeparator


def put(target, name, data):
    path = CORPUS / target / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


# --- XIF ---------------------------------------------------------------------------------------
def xif(body, pid="80:00:0A:51:0C:04:04:10"):
    return ("File: seed.xif\r\nseed device\r\n\r\n\r\n" + pid + "\r\n" + "\r\n".join(body) + "\r\n").encode()


def xif_seeds():
    for f in sorted((ROOT / "examples" / "xif").glob("*.xif")):
        put("xif", f.name, f.read_bytes())
    put("xif", "array-and-own-type.xif", xif([
        "VAR nvoTemp 10 0 0 3", "0 1 63 1 0 1 0 1 0 1 0 0 0", '"@3|1;Temperatures', "105 * 1", "",
        "VAR nvoState 13 0 0 0", "0 1 63 1 0 1 0 1 0 1 0 0 0", '"@3|2;State;', "0 * 2",
        "2 0 0 1 0", "0 0 0 0 4"]))
    put("xif", "type-line-after-plain-line.xif", xif([
        "VAR nviSet 0 0 0 0", "0 1 63 0 0 1 0 1 0 1 0 0 0", "no documentation here", "39 * 1"]))
    put("xif", "no-records.xif", xif(["* nothing but words", "XVAR 1 2 3", "VAR"]))
    put("xif", "utf8-mark.xif", b"\xef\xbb\xbf" + xif(['VAR nvoTxt 4 0 0 0', "0 1 63 1 0 1 0 1 0 1 0 0 0",
                                                      '"@3|4;Temp \xc2\xb0C', "0 * 1", "4 0 12 0 0"]))


# --- SNVT.csv ----------------------------------------------------------------------------------
def snvt_seeds():
    put("snvt", "SNVT.csv", (ROOT / "SNVT.csv").read_bytes())
    put("snvt", "quoted.csv", b'NONSTANDARD;INIT;0;1;0;0\r\n"T one";U8;1;1;0;0;\r\n"say ""hi""; ok";S16;2 ;1; -1;0\n')
    put("snvt", "one-per-line.csv", b"\n".join(b"a b c d e f g h i j k l".split()) + b"\n")
    put("snvt", "eleven-fields.csv", b"a;b;c;d;e;f\rg;h ; ;i;j")


# --- Project file sets -------------------------------------------------------------------------
def project_set(prj, sg1, sg2, sg3):
    return SEP.join([prj, sg1, sg2, sg3])


def korvexctl(*args, cwd):
    subprocess.run([str(ROOT / "out" / "bin" / "korvexctl"), *map(str, args)], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)


def table(rows):
    return "".join(cell + "\r\n" for row in rows for cell in row).encode("cp1252")


def built_project(work):
    """A project made from the example devices with korvexctl; returns (prj path, data file bytes)."""
    shutil.copy(ROOT / "SNVT.csv", work / "SNVT.csv")
    prj = work / "plant.prj"
    devices = [["", "Device Name", "Program ID", "Neuron ID", "Domain ID", "Subnet", "Node", "Description"],
               ["", "Meter", "", "04A1B2C3D4E5", "", "1", "5", "energy meter"],
               ["U", "Room", "", "04A1B2C3D4E6", "", "1", "6", "room controller"],
               ["", "Valve", "", "04A1B2C3D4E7", "", "2", "7", ""]]
    nv_header = ["", "Device Name", "NV Name", "Idx", "Access", "SNVT", "SNVT Id", "Format", "Size", "Scale A",
                 "Scale B", "Scale C", "Description"]
    prj_header = ["", "Device Name", "NV Name", "Idx", "Access", "SNVT", "SNVT Id", "NV Format", "NV Size",
                  "Scale A", "Scale B", "Scale C", "Slave#", "MB Format", "Type Reg", "Address", "Registers", "Mul",
                  "Div", "Description"]
    prj.write_bytes(b"[COMMUNICATION]\r\nSerial port=ttyUSB0\r\n")
    (work / "plant.sg1").write_bytes(table(devices))
    (work / "plant.sg2").write_bytes(table([nv_header, [""] * 13]))
    (work / "plant.sg3").write_bytes(table([prj_header, [""] * 20]))
    for name, f in (("Meter", "energy_meter.xif"), ("Room", "room_controller.xif"), ("Valve", "valve_actuator.xif")):
        korvexctl("import-xif", prj, "--device", name, ROOT / "examples" / "xif" / f, cwd=work)
    korvexctl("accept", prj, "--start", "0", cwd=work)
    korvexctl("build", prj, "-o", work / "plant.dat", cwd=work)
    return prj, (work / "plant.dat").read_bytes()


def project_seeds(work):
    golden = ROOT / "tests" / "project" / "golden"
    files = [(golden / ("hall." + s)).read_bytes() for s in ("prj", "sg1", "sg2", "sg3")]
    put("project", "golden-hall", project_set(*files))
    utf16 = files[:]
    text = files[2][3:].decode("utf-8") if files[2].startswith(b"\xef\xbb\xbf") else files[2].decode("cp1252")
    utf16[2] = b"\xff\xfe" + text.encode("utf-16-le")
    put("project", "golden-hall-nv-list-utf16", project_set(*utf16))
    put("project", "garbage-settings", project_set(
        b"[MODBUS SETTINGS]\r\nBaud rate=fast\r\nIs master=yes\r\nSlave address=  \"17\"  \r\n[lon settings]\r\n"
        b"LENGTH DOMAIN=9\r\nDomain id=\"\"\r\n; comment\r\n", *files[1:]))
    put("project", "short-tables", project_set(files[0], files[1][:40], b"", files[3] + b"extra\r\n"))
    prj, dat = built_project(work)
    put("project", "examples-plant", project_set(*[prj.with_suffix("." + s).read_bytes()
                                                   for s in ("prj", "sg1", "sg2", "sg3")]))
    return dat


# --- Data files --------------------------------------------------------------------------------
def sealed(line19):
    return bytes(line19) + bytes([(0xAA - sum(line19)) % 256])


def datafile_seeds(plant_dat):
    reference_header = bytes.fromhex("2C 00 00 00 00 00 7F FE 00 66 01 00 02 00 00 00 00 00 00 98")
    reference_record = bytes.fromhex("00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 64 11 4D")
    second_record = bytes.fromhex("00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 C8 11 E9")
    put("datafile", "reference.dat", reference_header + reference_record + second_record)
    put("datafile", "examples-plant.dat", plant_dat)
    put("datafile", "header-only.dat", sealed([0x2C, 0, 0, 0, 0, 0, 0, 1, 0x80, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0]))
    put("datafile", "short-last-line.dat", reference_header + reference_record + second_record[:12])


# --- Link scripts ------------------------------------------------------------------------------
def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


# Script commands (fuzz/harness/link_harness.cpp): the low 3 bits are the kind, the rest a parameter.
def raw(data):
    return bytes([((len(data) - 1) << 3) | 0]) + data


def with_crc(data):
    return bytes([((len(data) - 1) << 3) | 1]) + data


def pause(ms):
    return bytes([(ms << 3) | 2])


def wait(units50):
    return bytes([((units50 - 1) << 3) | 3])


def user(which):
    return bytes([(which << 3) | 4])


def reply(kind, value=0):
    return bytes([(kind << 3) | 5, value])


# Scene bits: low 3 = operation (0 Load CFG, 1 Discover, 2 Commission, 3 Reset, 4 none),
# 0x08 a sound data file, 0x10 a missing one, 0x20 the device has a Program ID, 0x40 refuse warnings.
def link_seeds():
    version = bytes.fromhex("0004020012")
    put("link", "download", bytes([0x08]) + pause(10) + with_crc(version) + pause(25)
        + (pause(10) + reply(1) + pause(25)) * 4)
    put("link", "download-split-reply", bytes([0x08]) + pause(10) + raw(version[:3]) + pause(15)
        + raw(version[3:] + crc16(version)) + pause(25) + pause(10) + reply(1) + pause(25))
    put("link", "download-exception", bytes([0x08]) + pause(10) + reply(0, 0x12) + pause(25) + pause(10)
        + with_crc(bytes([0, 0x90, 2])) + pause(25))
    put("link", "download-unplugged", bytes([0x08]) + pause(10) + reply(0, 0x12) + pause(25) + reply(1) + pause(25)
        + user(5) + wait(5))
    put("link", "search-fails", bytes([0x08]) + wait(32) * 6)
    put("link", "discovery", bytes([0x01]) + pause(10) + reply(0, 0x12) + pause(25) + reply(2) + pause(25)
        + pause(10) + reply(3, 3) + pause(25) + pause(10) + reply(4, 0x02) + pause(25))
    put("link", "discovery-mismatch-refused", bytes([0x61]) + pause(10) + reply(0, 0x12) + pause(25) + reply(2)
        + pause(25) + user(4))
    put("link", "discovery-noise", bytes([0x01]) + pause(10) + reply(0, 0x12) + pause(25)
        + raw(b"\x55\xaa\x01") + pause(25) + user(4) + wait(20))
    put("link", "commissioning", bytes([0x02]) + pause(10) + reply(5) + pause(25) + pause(10) + reply(6) + pause(25)
        + pause(10) + reply(7) + pause(25))
    put("link", "commissioning-timeout", bytes([0x02]) + wait(32) * 4)
    put("link", "restart", bytes([0x03]) + pause(10) + reply(8) + pause(25))
    put("link", "idle-noise", bytes([0x04]) + raw(b"\x00\x10\x00") + pause(25) + wait(10))


def main():
    if not (ROOT / "out" / "bin" / "korvexctl").exists():
        sys.exit("build korvexctl first: tools/build.sh korvexctl")
    xif_seeds()
    snvt_seeds()
    with tempfile.TemporaryDirectory() as tmp:
        plant_dat = project_seeds(pathlib.Path(tmp))
    datafile_seeds(plant_dat)
    link_seeds()


if __name__ == "__main__":
    main()
