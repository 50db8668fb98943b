#!/usr/bin/python3
"""The demo SOAP service for new users: a few document/literal operations on 127.0.0.1.

    /usr/bin/python3 proxy/demo/demo_service.py [--port 18080] [--soap 1.1]

scripts/demo-service.sh starts and stops it in the background. Its WSDL (SOAP 1.1, port 18080)
is bundled as proxy/samples/DemoService.wsdl.
"""

import os
import sys

from spyne import Integer, Service, Unicode, rpc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spyne_server  # noqa: E402 (found beside this file)

TNS = "urn:brelim:demo"
DEFAULT_PORT = 18080


class DemoService(Service):
    @rpc(Unicode, _returns=Unicode)
    def Echo(ctx, text):  # noqa: N802,N805 (operation names are the service's API)
        """Returns the text it got."""
        return text

    @rpc(Integer(min_occurs=1, nillable=False), Integer(min_occurs=1, nillable=False),
         _returns=Integer)
    def Add(ctx, a, b):  # noqa: N802,N805
        """Returns a + b."""
        return a + b

    @rpc(Unicode(min_occurs=1, nillable=False), _returns=Unicode)
    def Greet(ctx, name):  # noqa: N802,N805
        """Returns a Czech greeting for the name."""
        return "Ahoj, %s!" % name


def main():
    args = spyne_server.arguments(__doc__.splitlines()[0], DEFAULT_PORT).parse_args()
    app = spyne_server.application([DemoService], TNS, "DemoService", args.soap)
    spyne_server.serve(app, args.host, args.port)


if __name__ == "__main__":
    main()
