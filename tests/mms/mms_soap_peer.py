#!/usr/bin/python3
"""A SOAP 1.1 MMS service made with Spyne, to prove the MMS client against a
SOAP stack that is not ours.

Usage: mms_soap_peer.py FIXTURE.json RECORD.jsonl

Listens on 127.0.0.1, port chosen by the system, and prints "PORT <n>" once it
is ready. Serves the four operations at any path (the client posts to
/mms/mmsws.asmx; "?wsdl" gives the description) with string parameters in the
service's order and lxml schema validation on, so a request with its
parameters out of order gets a SOAP fault. The namespace is the one the client
derives from the address: http://127.0.0.1:<port>/mms/.

Answers come from the fixture (accounts and packets). Every call is appended to
the record file as one JSON line: the operation and its parameters as received,
with FileData replaced by its decoded size and SHA-256.
"""

import base64
import binascii
import datetime
import hashlib
import json
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server
from xml.sax.saxutils import escape

from lxml import etree
from spyne import Application, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication


class QuietHandler(WSGIRequestHandler):
    def log_message(self, format, *args):
        pass


def element(name, text):
    return "<%s>%s</%s>" % (name, escape(text or ""), name)


def refusal(code):
    return "<Result>" + element("Status", code) + "</Result>"


def report_date(text):
    year, month, day = (int(part) for part in text.split("-"))
    return datetime.date(year, month, day)


def build_service(fixture, record_path):
    accounts = fixture["accounts"]
    packets = fixture["packets"]
    sent = []

    def record(operation, **params):
        with open(record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(dict(params, operation=operation), ensure_ascii=False) + "\n")

    def login(user, code, password):
        for account in accounts:
            if (account["UserName"], account["CompanyCode"], account["Password"]) == (user, code, password):
                return account
        return None

    class MmsService(ServiceBase):
        @rpc(Unicode, Unicode, Unicode, _returns=Unicode)
        def getUserInfo(ctx, UserName, CompanyCode, Password):
            record("getUserInfo", UserName=UserName, CompanyCode=CompanyCode, Password=Password)
            account = login(UserName, CompanyCode, Password)
            if account is None:
                return refusal("01")
            originators = "".join(element("Originator", o) for o in account["Originators"])
            return ("<UserInfo>" + element("Status", "00") + element("Credit", account["Credit"])
                    + "<Originators>" + originators + "</Originators></UserInfo>")

        @rpc(Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, Unicode, _returns=Unicode)
        def SendMMS(ctx, UserName, CompanyCode, Password, Originator, Subject, GSMNumbers, FileName, FileData, SDate):
            try:
                data = base64.b64decode("".join((FileData or "").split()), validate=True)
            except (binascii.Error, ValueError):
                data = None
            try:
                numbers = [gsm.text or "" for gsm in etree.fromstring((GSMNumbers or "").encode("utf-8")).findall("GSM")]
            except etree.XMLSyntaxError:
                numbers = None
            record("SendMMS", UserName=UserName, CompanyCode=CompanyCode, Password=Password, Originator=Originator,
                   Subject=Subject, GSMNumbers=GSMNumbers, Numbers=numbers, FileName=FileName,
                   FileBytes=None if data is None else len(data),
                   FileSha256=None if data is None else hashlib.sha256(data).hexdigest(), SDate=SDate)
            if login(UserName, CompanyCode, Password) is None:
                return refusal("01")
            if data is None or not data or not numbers:
                return refusal("12")
            if len(data) > 300 * 1024:
                return refusal("10")
            sent.append(SDate)
            return "<SendResult>" + element("Status", "00") + element("PacketID", "P%d" % (9000 + len(sent))) + "</SendResult>"

        @rpc(Unicode, Unicode, Unicode, Unicode, Unicode, _returns=Unicode)
        def getReport(ctx, UserName, CompanyCode, Password, SDate, EDate):
            record("getReport", UserName=UserName, CompanyCode=CompanyCode, Password=Password, SDate=SDate, EDate=EDate)
            if login(UserName, CompanyCode, Password) is None:
                return refusal("01")
            try:
                start, end = report_date(SDate), report_date(EDate)
            except (ValueError, AttributeError):
                return refusal("10")
            found = [p for p in packets
                     if start <= datetime.datetime.strptime(p["MDate"], "%d.%m.%Y %H:%M:%S").date() <= end]
            if not found:
                return refusal("10")
            rows = "".join("<Packet>" + element("PacketID", p["PacketID"]) + element("MDate", p["MDate"])
                           + element("Subject", p["Subject"]) + "</Packet>" for p in found)
            return "<Report>" + element("Status", "00") + rows + "</Report>"

        @rpc(Unicode, Unicode, Unicode, Unicode, _returns=Unicode)
        def getReportDetails(ctx, UserName, CompanyCode, Password, ID):
            record("getReportDetails", UserName=UserName, CompanyCode=CompanyCode, Password=Password, ID=ID)
            if login(UserName, CompanyCode, Password) is None:
                return refusal("01")
            for p in packets:
                if p["PacketID"] == ID:
                    rows = "".join("<Report>" + element("GSMNo", number) + element("Status", code) + "</Report>"
                                   for number, code in p["Numbers"])
                    return "<ReportDetails>" + element("Status", "00") + "<ReturnData>" + rows + "</ReturnData></ReportDetails>"
            return refusal("10")

    return MmsService


def main():
    fixture_path, record_path = sys.argv[1], sys.argv[2]
    with open(fixture_path, encoding="utf-8") as f:
        fixture = json.load(f)
    open(record_path, "w").close()

    server = make_server("127.0.0.1", 0, None, handler_class=QuietHandler)
    port = server.server_port
    namespace = "http://127.0.0.1:%d/mms/" % port
    application = Application([build_service(fixture, record_path)], tns=namespace, name="MmsService",
                              in_protocol=Soap11(validator="lxml"), out_protocol=Soap11())
    server.set_app(WsgiApplication(application))
    print("PORT %d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
