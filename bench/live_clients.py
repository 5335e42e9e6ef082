"""Pages' worth of clients for the live bench: COUNT threads, each asking the
recorder's live view for the newest frame after the last one it got, as the
page does, until the stream ends; prints the frames each received.

Usage: live_clients.py COUNT URL
"""

import http.client
import struct
import sys
import threading
import urllib.parse


def client(url, received, k):
    parts = urllib.parse.urlsplit(url)
    token = urllib.parse.parse_qs(parts.query)["token"][0]
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    sequence = 0
    while True:
        try:
            connection.request("GET", "/frame?token=%s&after=%d" % (token, sequence))
            answer = connection.getresponse()
            body = answer.read()
        except (OSError, http.client.HTTPException):
            return  # the recorder closed
        if answer.status == 200:
            header = struct.unpack("<8d", body[:64])
            sequence = int(header[0])
            received[k] += 1
            if header[6] == 1:
                return
        elif answer.status != 204:
            return


def main():
    count, url = int(sys.argv[1]), sys.argv[2]
    received = [0] * count
    threads = [threading.Thread(target=client, args=(url, received, k)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(" ".join(map(str, received)))


if __name__ == "__main__":
    main()
